// The program on the simulated adapter: open, connect, close; unplug; lost replies; the
// adapter firmware update from the application and from the loader.

#include "app/firmwareupdate.h"
#include "app/tavrik.h"
#include "link/rcvdata.h"
#include "simsession.h"

#include <QAction>
#include <QProgressBar>
#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_update{"update"};

namespace {
const QString older = QStringLiteral("1.0.3.1");   // what the simulated adapter runs at first
const QString current = QStringLiteral("1.0.3.2"); // the version of the build's firmware files

void checkConnected(Tavrik &window)
{
    QCOMPARE(window.sendcommand, 1);
    QVERIFY(!window.open_action->isEnabled());
    QVERIFY(window.close_action->isEnabled());
    QVERIFY(window.voltage_action->isEnabled());
    QVERIFY(!window.driver_action->isEnabled());
}
} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void connectAndClose()
    {
        SimSession run(SimAdapter::Model::Tavrik, SimSession::BuildFiles, current, SimBackend::Pace::FullSpeed);
        Tavrik &window = *run.window;
        window.OpenDevice();
        QTRY_COMPARE(window.sendcommand, 1);
        checkConnected(window);
        QCOMPARE(window.session->device_type, 1);
        QCOMPARE(window.session->Firmware, current);
        window.action_close();
        QVERIFY(!window.session->device);
        QVERIFY(window.open_action->isEnabled());
        QVERIFY(!window.close_action->isEnabled());
        QVERIFY(run.prompts.shown.isEmpty());
    }

    void unplugWhileConnected()
    {
        SimSession run(SimAdapter::Model::Orvel, SimSession::EmptyFolder, older);
        Tavrik &window = *run.window;
        window.OpenDevice();
        QTRY_COMPARE(window.sendcommand, 1);
        QCOMPARE(window.session->device_type, 2);
        run.sim.unplug();
        QVERIFY(!window.session->device);
        QCOMPARE(run.prompts.texts(), QStringList{"设备已断开连接"});
        run.sim.plug();
        window.OpenDevice();
        QTRY_COMPARE(window.sendcommand, 1);
    }

    void lostVersionReplyIsRetried()
    {
        SimSession run(SimAdapter::Model::Tavrik2, SimSession::EmptyFolder, older);
        run.plan.dropNext();
        run.window->OpenDevice();
        QTRY_COMPARE(run.window->sendcommand, 1);
        QVERIFY(run.prompts.shown.isEmpty());
    }

    void silentAdapterEndsUnconnected()
    {
        SimSession run(SimAdapter::Model::Tavrik, SimSession::NoFolder, older);
        run.plan.dropReplies(1000);
        run.window->OpenDevice();
        QTRY_VERIFY_WITH_TIMEOUT(run.shown("?V 命令超时!"), 8000);
        QCOMPARE(run.prompts.texts().first(), QStringLiteral("版本信息获取失败."));
        QVERIFY(!run.window->session->device);
        QCOMPARE(run.window->sendcommand, 0);
    }

    void update_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("question");
        QTest::newRow("from the application")
            << int(SimAdapter::Model::Tavrik) << older << "当前版本与Hex文件版本不一样，是否更新?";
        QTest::newRow("from the loader") << int(SimAdapter::Model::Orvel) << QString() << "当前处于BOOT区，请更新！";
    }
    void update()
    {
        QFETCH(int, model);
        QFETCH(QString, running);
        QFETCH(QString, question);
        SimSession run(SimAdapter::Model(model), SimSession::BuildFiles, running);
        run.prompts.answers.enqueue(QMessageBox::Yes);
        run.window->OpenDevice();
        QTRY_VERIFY_WITH_TIMEOUT(run.shown("更新成功!"), 60000);
        QCOMPARE(run.prompts.shown.first().text, question);
        checkConnected(*run.window);
        QCOMPARE(run.window->progress_bar->value(), 100);
        QCOMPARE(run.window->session->Firmware, current);
        QCOMPARE(run.sim.adapter().app_version, current); // the adapter runs what was written
        QCOMPARE(run.window->session->rcvClass->flag(step_update).load(), 0);
    }

    // The cable is pulled while the update question is up: the disconnect is reported and
    // nothing more happens, whatever the answer.
    void unplugWhileAsked_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("running");
        QTest::newRow("loader question") << int(SimAdapter::Model::Orvel) << QString();
        QTest::newRow("update question") << int(SimAdapter::Model::Tavrik) << older;
    }
    void unplugWhileAsked()
    {
        QFETCH(int, model);
        QFETCH(QString, running);
        SimSession run(SimAdapter::Model(model), SimSession::BuildFiles, running);
        run.prompts.answers.enqueue(QMessageBox::Yes);
        run.prompts.on_question = [&run](const QString &) { run.sim.unplug(); };
        run.window->OpenDevice();
        QTRY_COMPARE(run.prompts.shown.size(), 2);
        QCOMPARE(run.prompts.texts().at(1), QStringLiteral("设备已断开连接"));
        QVERIFY(!run.window->session->device);
        QVERIFY(!run.window->firmware_update->running());
        QVERIFY(run.window->open_action->isEnabled());
        QCOMPARE(run.sim.adapter().app_version, running);
    }

    // The adapter restarts after "?U" but comes back running its application: no image is sent.
    void adapterBackInItsApplication()
    {
        SimSession run(SimAdapter::Model::Tavrik, SimSession::BuildFiles, older);
        run.prompts.answers.enqueue(QMessageBox::Yes);
        QObject::connect(&run.sim, &HidBackend::devicesChanged, [&run] {
            if (!run.sim.isPlugged())
                run.sim.adapter().app_version = older; // its loader hands over to the application again
        });
        run.window->OpenDevice();
        QTRY_COMPARE_WITH_TIMEOUT(run.prompts.shown.size(), 2, 5000);
        QCOMPARE(run.prompts.texts().at(1),
                 QStringLiteral("适配器重新连接后仍在运行应用程序,没有进入升级模式,未写入固件。请重新打开设备!"));
        QVERIFY(!run.window->session->device);
        QVERIFY(run.window->open_action->isEnabled());
        QCOMPARE(run.sim.adapter().app_version, older);
    }

    // The adapter that comes back in its loader cannot be opened at once (its device node is
    // listed before it may be opened): opening is tried again until the limit.
    void returningAdapterOpensLate_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("opens at the fourth try") << 3 << "更新成功!";
        QTest::newRow("never opens") << 1000
                                     << "无法打开重新连接的适配器(Permission denied),请重新插拔适配器后再打开设备!";
    }
    void returningAdapterOpensLate()
    {
        QFETCH(int, failures);
        QFETCH(QString, outcome);
        SimSession run(SimAdapter::Model::Tavrik2, SimSession::BuildFiles, older);
        run.prompts.answers.enqueue(QMessageBox::Yes);
        run.window->OpenDevice();
        run.plan.failOpens(failures); // the first open is made; those after the restart fail
        QTRY_VERIFY(run.window->firmware_update->updater().stage == FirmwareUpdater::Stage::Returning);
        QVERIFY(!run.window->open_action->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(run.prompts.shown.size(), 2, 20000);
        QCOMPARE(run.prompts.texts().at(1), outcome);
        QVERIFY(!run.window->firmware_update->running());
        QCOMPARE(run.window->sendcommand, failures < 10 ? 1 : 0);
        QCOMPARE(run.sim.adapter().app_version, failures < 10 ? current : QString());
    }

    // The adapter back from its restart does not tell its version: the update ends there (the
    // window says why), the adapter stays in its loader and "打开设备" is offered again.
    void returnedAdapterWithoutVersion()
    {
        SimSession run(SimAdapter::Model::Tavrik2, SimSession::BuildFiles, older);
        run.prompts.answers.enqueue(QMessageBox::Yes);
        run.window->OpenDevice();
        QTRY_VERIFY(run.window->firmware_update->updater().stage == FirmwareUpdater::Stage::Returning);
        run.plan.dropReplies(1000);
        QTRY_COMPARE_WITH_TIMEOUT(run.prompts.shown.size(), 2, 20000);
        QCOMPARE(run.prompts.texts().at(1), QStringLiteral("版本信息获取失败."));
        QVERIFY(!run.window->firmware_update->running());
        QVERIFY(run.window->open_action->isEnabled());
        QCOMPARE(run.sim.adapter().app_version, QString());
    }

    // Closing the window halfway through the image asks plainly; Yes closes at once and leaves
    // the adapter in its loader, No lets the update finish.
    void closingDuringTheUpdate_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No);
    }
    void closingDuringTheUpdate()
    {
        QFETCH(int, answer);
        SimSession run(SimAdapter::Model::Tavrik2, SimSession::BuildFiles, QString());
        Tavrik &window = *run.window;
        run.prompts.answers << QMessageBox::Yes << QMessageBox::StandardButton(answer);
        bool asked = false;
        bool open_enabled = true;
        bool closed = false;
        QObject::connect(
            window.progress_bar, &QProgressBar::valueChanged, &window,
            [&](int value) {
                if (value < 50 || asked)
                    return;
                asked = true;
                open_enabled = window.open_action->isEnabled() || window.open_tool->isEnabled();
                closed = window.close();
            },
            Qt::QueuedConnection);
        window.OpenDevice();
        QTRY_VERIFY_WITH_TIMEOUT(asked, 30000);
        QVERIFY(!open_enabled);
        QCOMPARE(run.prompts.texts().at(1), QStringLiteral("正在更新适配器固件!现在关闭将中断更新,适配器会停留在BOOT区,"
                                                           "下次打开设备时可以重新更新。是否关闭Tavrik?"));
        QCOMPARE(closed, answer == QMessageBox::Yes);
        if (closed) {
            QVERIFY(!window.session->device);
            QVERIFY(!window.firmware_update->running());
            QVERIFY(run.sim.adapter().inLoader());
            QVERIFY(window.progress_bar->value() < 100);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(run.shown("更新成功!"), 60000);
            QCOMPARE(run.sim.adapter().app_version, current);
        }
    }

    // Replies stop halfway through the image: the time-out is shown, the device stays open and
    // "打开设备" starts the update over.
    void timeOutDuringTheUpdate()
    {
        SimSession run(SimAdapter::Model::Orvel, SimSession::BuildFiles, QString());
        Tavrik &window = *run.window;
        run.prompts.default_answer = QMessageBox::Yes;
        bool dropping = false;
        QObject::connect(
            window.progress_bar, &QProgressBar::valueChanged, &window,
            [&](int value) {
                if (value >= 50 && !dropping) {
                    dropping = true;
                    run.plan.dropReplies(1000);
                }
            },
            Qt::QueuedConnection);
        window.OpenDevice();
        QTRY_VERIFY_WITH_TIMEOUT(run.shown("更新操作命令超时!"), 30000);
        QVERIFY(window.session->device);
        QVERIFY(!window.firmware_update->running());
        QCOMPARE(window.session->rcvClass->flag(step_update).load(), 0);
        QVERIFY(window.open_action->isEnabled());
        run.plan.dropReplies(0);
        window.OpenDevice();
        QTRY_VERIFY_WITH_TIMEOUT(run.shown("更新成功!"), 60000);
        QCOMPARE(run.sim.adapter().app_version, current);
    }

    void wrongCheckValueClosesTheDevice()
    {
        SimSession run(SimAdapter::Model::Tavrik2, SimSession::BuildFiles, QString());
        run.prompts.answers.enqueue(QMessageBox::Yes);
        run.window->OpenDevice();
        QTRY_VERIFY(!run.window->firmware_update->updater().checkValue.isEmpty());
        run.window->firmware_update->updater().checkValue = QStringLiteral("00000000"); // as if the value were damaged on the way
        QTRY_VERIFY_WITH_TIMEOUT(run.shown("数据校验失败"), 60000);
        QVERIFY(!run.window->session->device);
        QCOMPARE(run.window->sendcommand, 0);
        QVERIFY(run.sim.adapter().inLoader());
    }

    void damagedFirmwareFileIsRefusedBeforeAnythingIsSent()
    {
        SimSession run(SimAdapter::Model::Tavrik, SimSession::EmptyFolder, older);
        QByteArray text = HexText(0x08020000, QByteArray(256, '\x5A'));
        text.replace(":100010005A", ":100010005B"); // one record's checksum no longer fits
        QVERIFY(WriteFile(run.dir.filePath(QStringLiteral("HexFile/Tavrik V1.0.3.2.hex")), text));
        run.prompts.answers.enqueue(QMessageBox::Yes);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("checksum failed!.*"));
        run.window->OpenDevice();
        QTRY_COMPARE(run.window->sendcommand, 1); // the running firmware stays in use
        QVERIFY(run.prompts.texts().at(1).contains(QStringLiteral("校验错误")));
        QCOMPARE(run.sim.adapter().app_version, older);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
