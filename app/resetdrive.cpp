/*
 * Runs the platform's driver installer from its folder on the worker thread, waits for it in a
 * local event loop and emits done with Success or a failure text. Cancel sets a flag and signals
 * the worker, which then ends the installer. A run that sees the flag set returns without emitting
 * done.
 */
#include "app/resetdrive.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/types.h>
#endif

const QString ResetDrive::Success = QStringLiteral("Succ");

ResetDrive::ResetDrive(const QString &installer_dir, QObject *parent) : QThread(parent), installer_dir(installer_dir) {}

QStringList ResetDrive::InstallerCommand()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("DriverInstall.exe")};
#else
    // A session of its own, so that ending the installer also ends the password prompt it runs.
    return {QStringLiteral("setsid"), QStringLiteral("-w"), QStringLiteral("/bin/sh"),
            QStringLiteral("DriverInstall.sh")};
#endif
}

QString ResetDrive::ResultMessage(const QString &result, const QString &installer_dir)
{
    if (result == Success)
        return QStringLiteral("驱动安装完成!");
#ifdef Q_OS_WIN
    const QString steps =
        QStringLiteral("请以管理员身份运行:\n%1").arg(QDir::toNativeSeparators(installer_dir + "/DriverInstall.exe"));
#else
    const QString steps = QStringLiteral("请在终端中手动安装:\n"
                                         "sudo install -m 0644 \"%1/70-tavrik.rules\" /etc/udev/rules.d/\n"
                                         "sudo udevadm control --reload-rules && "
                                         "sudo udevadm trigger --subsystem-match=hidraw\n"
                                         "然后重新插入适配器。")
                              .arg(installer_dir);
#endif
    return QStringLiteral("驱动安装失败: %1\n\n%2").arg(result, steps);
}

void ResetDrive::Cancel()
{
    cancelled = true;
    emit cancelRequested();
}

void ResetDrive::run()
{
    const QStringList command = InstallerCommand();
    QProcess installer;
    installer.setWorkingDirectory(installer_dir);
    installer.setProcessChannelMode(QProcess::ForwardedOutputChannel); // its errors are shown
#ifdef Q_OS_WIN
    // On Windows the program is the installer's full path; elsewhere setsid is looked up on the
    // PATH and runs the script from the working directory.
    installer.setProgram(installer_dir + QStringLiteral("/") + command.first());
#else
    installer.setProgram(command.first());
#endif
    installer.setArguments(command.mid(1));
    installer.start();
    // No time limit; a program that cannot start is reported unless a cancel came meanwhile.
    if (!installer.waitForStarted(-1)) {
        if (!cancelled)
            emit done(QStringLiteral("无法运行安装程序 (%1)").arg(installer.errorString()));
        return;
    }

    auto end = [&installer] {
#ifdef Q_OS_WIN
        installer.kill();
#else
        const qint64 pid = installer.processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGTERM); // the whole session of the installer
#endif
    };
    QEventLoop loop;
    connect(&installer, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    // The installer object lives on this thread, so a cancel emitted from the GUI thread is queued
    // and runs inside `loop`.
    connect(this, &ResetDrive::cancelRequested, &installer, end); // runs on this thread
    // Checked after connecting, so a Cancel that came before the connection is still acted on; a
    // later one arrives through the signal.
    if (cancelled)
        end();
    // An installer that has already exited will not emit finished again, and the loop would never
    // quit.
    if (installer.state() != QProcess::NotRunning)
        loop.exec();
    if (cancelled)
        return;

    const QString errors = QString::fromLocal8Bit(installer.readAllStandardError()).trimmed();
    // Only a normal exit with code 0 counts as Success; for example, exit code 3 with empty stderr
    // reports "安装程序退出码 3".
    if (installer.exitStatus() == QProcess::NormalExit && installer.exitCode() == 0)
        emit done(Success);
    else if (installer.exitStatus() != QProcess::NormalExit)
        emit done(QStringLiteral("安装程序异常退出"));
    else
        emit done(errors.isEmpty() ? QStringLiteral("安装程序退出码 %1").arg(installer.exitCode())
                                   : QStringLiteral("安装程序退出码 %1\n%2").arg(installer.exitCode()).arg(errors));
}
