// The program on the simulated adapter: open, connect, close; unplug; lost replies; the
// adapter firmware update from the application and from the loader.

#include "app/tavrik.h"
#include "link/rcvdata.h"
#include "promptrecorder.h"
#include "scenario.h"
#include "sim/faultybackend.h"
#include "sim/simbackend.h"

#include <QAction>
#include <QProgressBar>
#include <QtTest>

namespace {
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
        Workdir dir;
        dir.copyRunFolderFirmware();
        PromptRecorder prompts;
        SimBackend sim(SimAdapter::Model::Tavrik);
        sim.adapter().app_version = current;
        Tavrik window(&sim);
        window.OpenDevice();
        QTRY_COMPARE(window.sendcommand, 1);
        checkConnected(window);
        QCOMPARE(window.device_type, 1);
        QCOMPARE(window.Firmware, current);
        window.action_close();
        QVERIFY(!window.device);
        QVERIFY(window.open_action->isEnabled());
        QVERIFY(!window.close_action->isEnabled());
        QVERIFY(prompts.shown.isEmpty());
    }

    void unplugWhileConnected()
    {
        Workdir dir;
        dir.makeHexFolder();
        PromptRecorder prompts;
        SimBackend sim(SimAdapter::Model::Orvel, SimBackend::Pace::Immediate);
        Tavrik window(&sim);
        window.OpenDevice();
        QTRY_COMPARE(window.sendcommand, 1);
        QCOMPARE(window.device_type, 2);
        sim.unplug();
        QVERIFY(!window.device);
        QCOMPARE(prompts.texts(), QStringList{"设备已断开连接"});
        sim.plug();
        window.OpenDevice();
        QTRY_COMPARE(window.sendcommand, 1);
    }

    void lostVersionReplyIsRetried()
    {
        Workdir dir;
        dir.makeHexFolder();
        PromptRecorder prompts;
        SimBackend sim(SimAdapter::Model::Tavrik2, SimBackend::Pace::Immediate);
        FaultPlan plan(3);
        FaultyBackend bus(&sim, &plan);
        Tavrik window(&bus);
        plan.dropNext();
        window.OpenDevice();
        QTRY_COMPARE(window.sendcommand, 1);
        QVERIFY(prompts.shown.isEmpty());
    }

    void silentAdapterEndsUnconnected()
    {
        Workdir dir;
        PromptRecorder prompts;
        SimBackend sim(SimAdapter::Model::Tavrik, SimBackend::Pace::Immediate);
        FaultPlan plan;
        FaultyBackend bus(&sim, &plan);
        Tavrik window(&bus);
        plan.dropReplies(1000);
        window.OpenDevice();
        QTRY_VERIFY_WITH_TIMEOUT(prompts.texts().contains(QStringLiteral("?V 命令超时!")), 8000);
        QCOMPARE(prompts.texts().first(), QStringLiteral("版本信息获取失败."));
        QVERIFY(!window.device);
        QCOMPARE(window.sendcommand, 0);
    }

    void updateFromTheApplication()
    {
        Workdir dir;
        dir.copyRunFolderFirmware();
        PromptRecorder prompts;
        prompts.answers.enqueue(QMessageBox::Yes);
        SimBackend sim(SimAdapter::Model::Tavrik, SimBackend::Pace::Immediate);
        Tavrik window(&sim);
        window.OpenDevice();
        QTRY_VERIFY_WITH_TIMEOUT(prompts.texts().contains(QStringLiteral("更新成功!")), 60000);
        QCOMPARE(prompts.shown.first().text, QStringLiteral("当前版本与Hex文件版本不一样，是否更新?"));
        checkConnected(window);
        QCOMPARE(window.progress_bar->value(), 100);
        QCOMPARE(window.Firmware, current);
        QCOMPARE(sim.adapter().app_version, current); // the adapter runs what was written
        QCOMPARE(window.rcvClass->step_update.load(), 0);
    }

    void updateFromTheLoader()
    {
        Workdir dir;
        dir.copyRunFolderFirmware();
        PromptRecorder prompts;
        prompts.answers.enqueue(QMessageBox::Yes);
        SimBackend sim(SimAdapter::Model::Orvel, SimBackend::Pace::Immediate);
        sim.adapter().app_version.clear();
        Tavrik window(&sim);
        window.OpenDevice();
        QTRY_VERIFY_WITH_TIMEOUT(prompts.texts().contains(QStringLiteral("更新成功!")), 60000);
        QCOMPARE(prompts.shown.first().text, QStringLiteral("当前处于BOOT区，请更新！"));
        checkConnected(window);
        QCOMPARE(sim.adapter().app_version, current);
    }

    void wrongCheckValueClosesTheDevice()
    {
        Workdir dir;
        dir.copyRunFolderFirmware();
        PromptRecorder prompts;
        prompts.answers.enqueue(QMessageBox::Yes);
        SimBackend sim(SimAdapter::Model::Tavrik2, SimBackend::Pace::Immediate);
        sim.adapter().app_version.clear();
        Tavrik window(&sim);
        window.OpenDevice();
        QTRY_VERIFY(!window.checkValue.isEmpty());
        window.checkValue = QStringLiteral("00000000"); // as if the value were damaged on the way
        QTRY_VERIFY_WITH_TIMEOUT(prompts.texts().contains(QStringLiteral("数据校验失败")), 60000);
        QVERIFY(!window.device);
        QCOMPARE(window.sendcommand, 0);
        QVERIFY(sim.adapter().inLoader());
    }

    void damagedFirmwareFileIsRefusedBeforeAnythingIsSent()
    {
        Workdir dir;
        dir.makeHexFolder();
        QByteArray text = HexText(0x08020000, QByteArray(256, '\x5A'));
        text.replace(":100010005A", ":100010005B"); // one record's checksum no longer fits
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("HexFile/Tavrik V1.0.3.2.hex")), text));
        PromptRecorder prompts;
        prompts.answers.enqueue(QMessageBox::Yes);
        SimBackend sim(SimAdapter::Model::Tavrik, SimBackend::Pace::Immediate);
        Tavrik window(&sim);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("checksum failed!.*"));
        window.OpenDevice();
        QTRY_COMPARE(window.sendcommand, 1); // the running firmware stays in use
        QVERIFY(prompts.texts().at(1).contains(QStringLiteral("校验错误")));
        QCOMPARE(sim.adapter().app_version, QStringLiteral("1.0.3.1"));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
