// The program on the simulated adapter: open, connect, close; unplug; lost replies.

#include "app/tavrik.h"
#include "link/rcvdata.h"
#include "promptrecorder.h"
#include "sim/faultybackend.h"
#include "sim/simbackend.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir workdir;

    static void checkConnected(Tavrik &window)
    {
        QCOMPARE(window.sendcommand, 1);
        QVERIFY(!window.open_action->isEnabled());
        QVERIFY(window.close_action->isEnabled());
        QVERIFY(window.voltage_action->isEnabled());
        QVERIFY(!window.driver_action->isEnabled());
    }

private slots:
    void init() { QDir::setCurrent(workdir.path()); }

    void connectAndClose()
    {
        PromptRecorder prompts;
        SimBackend sim(SimAdapter::Model::Tavrik);
        Tavrik window(&sim);
        window.OpenDevice();
        QTRY_COMPARE(window.sendcommand, 1);
        checkConnected(window);
        QCOMPARE(window.device_type, 1);
        window.action_close();
        QVERIFY(!window.device);
        QVERIFY(window.open_action->isEnabled());
        QVERIFY(!window.close_action->isEnabled());
        QVERIFY(prompts.shown.isEmpty());
    }

    void unplugWhileConnected()
    {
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

    void lostAndGarbledVersionRepliesAreRetried()
    {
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
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
