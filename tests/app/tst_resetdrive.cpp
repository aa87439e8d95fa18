// The driver installer: its result shown, the buttons of the window's state restored when it
// ends, and quitting while it waits for the administrator's password.

#include "app/resetdrive.h"
#include "app/tavrik.h"
#include "windowfixture.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <csignal>

namespace {
const QString type1Path = QStringLiteral("/dev/hidraw1");

// Puts a stand-in for the installer script into the run folder's driver folder.
void installer(const Workdir &dir, const QByteArray &script)
{
    const QString folder = dir.filePath(QStringLiteral("driver/DriverInstall"));
    QDir().mkpath(folder);
    QVERIFY(WriteFile(folder + QStringLiteral("/DriverInstall.sh"), script));
}
} // namespace

class TestResetDrive : public QObject
{
    Q_OBJECT
private slots:
    void resultShown_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<bool>("steps");
        QTest::newRow("installed") << QByteArray("exit 0\n") << int(QMessageBox::Information) << "驱动安装完成!"
                                   << false;
        QTest::newRow("password refused")
            << QByteArray("echo 'Not authorized' >&2; exit 126\n") << int(QMessageBox::Warning)
            << "驱动安装失败: 安装程序退出码 126\nNot authorized" << true;
        QTest::newRow("no pkexec") << QByteArray("pkexec-that-is-not-there\n") << int(QMessageBox::Warning)
                                   << "驱动安装失败: 安装程序退出码 127" << true;
    }
    void resultShown()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, icon);
        QFETCH(QString, starts);
        QFETCH(bool, steps);
        WindowFixture f(true);
        installer(f.dir, script);
        f.window->UpdateDrive();
        QVERIFY(!f.window->driver_action->isEnabled());
        QVERIFY(!f.window->open_action->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.shown.size(), 1, 10000);
        const PromptRecorder::Shown &shown = f.prompts.shown.first();
        QCOMPARE(int(shown.icon), icon);
        QVERIFY2(shown.text.startsWith(starts), qPrintable(shown.text));
        QCOMPARE(shown.text.contains(QStringLiteral("/etc/udev/rules.d/")), steps);
        QVERIFY(f.window->driver_action->isEnabled());
        QVERIFY(f.window->open_action->isEnabled());
    }

    // Connected while the installer ran: its end leaves the connected window's buttons alone.
    void endingWhileConnectedKeepsTheConnectedButtons()
    {
        WindowFixture f(true);
        installer(f.dir, "sleep 0.5\n");
        f.bus.plug(0x0483, 0x5750, type1Path);
        f.window->OpenDevice(); // polling the version: the driver may still be reinstalled
        QVERIFY(f.window->driver_action->isEnabled());
        f.window->UpdateDrive();
        f.window->session->Send_V_Command();
        f.bus.last_opened->receive("!V BOOT0.1.1.0 APP1.0.3.1 PSN42 \r\n");
        QTRY_COMPARE(f.window->sendcommand, 1);
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.shown.size(), 1, 10000);
        QVERIFY(!f.window->open_action->isEnabled());
        QVERIFY(!f.window->open_tool->isEnabled());
        QVERIFY(!f.window->driver_action->isEnabled());
        QVERIFY(f.window->close_action->isEnabled());
        // And closing while it ran does not offer a second installer.
        f.prompts.clear();
        installer(f.dir, "sleep 0.3\n");
        f.window->action_close();
        f.window->UpdateDrive();
        f.window->action_close();
        QVERIFY(!f.window->driver_action->isEnabled());
        QVERIFY(!f.window->open_action->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.shown.size(), 1, 10000);
        QVERIFY(f.window->driver_action->isEnabled());
    }

    // Quitting while the installer waits (here: forever) ends it with the window.
    void quittingEndsAWaitingInstaller()
    {
        WindowFixture f(true);
        const QString pidFile = f.dir.filePath(QStringLiteral("installer.pid"));
        const QString finished = f.dir.filePath(QStringLiteral("finished"));
        installer(f.dir, "echo $$ > '" + pidFile.toUtf8() + "'\nsleep 600\ntouch '" + finished.toUtf8() + "'\n");
        f.window->UpdateDrive();
        QTRY_VERIFY(QFile::exists(pidFile) && QFile(pidFile).size() > 0);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(file.readAll().trimmed().toInt());
        QVERIFY(pid > 0);

        f.prompts.answers.enqueue(QMessageBox::Yes);
        QCloseEvent quit;
        QCoreApplication::sendEvent(f.window.get(), &quit);
        QVERIFY(quit.isAccepted());
        f.window.reset(); // returns once the installer has been ended, not after its sleep
        QVERIFY(::kill(pid, 0) != 0);
        QVERIFY(!QFile::exists(finished));
        QCOMPARE(f.prompts.shown.size(), 1); // the question only: no result after quitting
    }
};

QTEST_MAIN(TestResetDrive)
#include "tst_resetdrive.moc"
