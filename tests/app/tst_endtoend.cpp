// The program on the simulated adapter: open, connect, close; unplug; lost replies; the
// adapter firmware update from the application and from the loader.

#include "app/firmwareupdate.h"
#include "app/tavrik.h"
#include "link/rcvdata.h"
#include "simsession.h"

#include <QAction>
#include <QProgressBar>
#include <QtTest>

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
        QCOMPARE(window.device_type, 1);
        QCOMPARE(window.Firmware, current);
        window.action_close();
        QVERIFY(!window.device);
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
        QCOMPARE(window.device_type, 2);
        run.sim.unplug();
        QVERIFY(!window.device);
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
        QVERIFY(!run.window->device);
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
        QCOMPARE(run.window->Firmware, current);
        QCOMPARE(run.sim.adapter().app_version, current); // the adapter runs what was written
        QCOMPARE(run.window->rcvClass->step_update.load(), 0);
    }

    void wrongCheckValueClosesTheDevice()
    {
        SimSession run(SimAdapter::Model::Tavrik2, SimSession::BuildFiles, QString());
        run.prompts.answers.enqueue(QMessageBox::Yes);
        run.window->OpenDevice();
        QTRY_VERIFY(!run.window->firmware_update->checkValue.isEmpty());
        run.window->firmware_update->checkValue = QStringLiteral("00000000"); // as if the value were damaged on the way
        QTRY_VERIFY_WITH_TIMEOUT(run.shown("数据校验失败"), 60000);
        QVERIFY(!run.window->device);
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
