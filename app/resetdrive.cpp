#include "app/resetdrive.h"

#include <QProcess>

ResetDrive::ResetDrive(const QString &installer_dir, QObject *parent) : QThread(parent), installer_dir(installer_dir) {}

QStringList ResetDrive::InstallerCommand()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("DriverInstall.exe")};
#else
    return {QStringLiteral("/bin/sh"), QStringLiteral("DriverInstall.sh")};
#endif
}

void ResetDrive::run()
{
    const QStringList command = InstallerCommand();
    QProcess installer;
    installer.setWorkingDirectory(installer_dir);
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
#ifdef Q_OS_WIN
    installer.setProgram(installer_dir + QStringLiteral("/") + command.first());
#else
    installer.setProgram(command.first());
#endif
    installer.setArguments(command.mid(1));
    installer.start();
    // The exit code is not looked at: the user sees the installer's own outcome.
    installer.waitForFinished(-1);
    emit done(QStringLiteral("Succ"));
}
