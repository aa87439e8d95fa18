// The adapter session on the simulated adapter with no window, built from the session library
// alone (it needs no widget or GUI library: checked beside the link's program): finding and
// opening the adapter, the version check, the unplug notice, the release, the supply setting.

#include "session/adaptersession.h"
#include "session/firmware.h"
#include "session/supplysetting.h"
#include "sim/simbackend.h"
#include "sim/simoptions.h"
#include "sim/simsupply.h"

#include <QSignalSpy>
#include <QtTest>

class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void opensAndReadsTheVersion()
    {
        SimBackend sim(SimAdapter::Model::Orvel, SimBackend::Pace::Immediate);
        AdapterSession session(&sim);
        const QList<FoundAdapter> found = session.FindAdapters();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().device_type, 2);
        QCOMPARE(found.first().info.path, QStringLiteral("sim:orvel"));
        QCOMPARE(found.first().info.serial_number, sim.adapter().serial_number);

        QSignalSpy opened(&session, &AdapterSession::linkOpened);
        QSignalSpy version(&session, &AdapterSession::versionReceived);
        QString error;
        QVERIFY(session.OpenFirstAdapter(&error));
        QVERIFY(error.isEmpty());
        QCOMPARE(session.device_type, 2);
        QCOMPARE(opened.size(), 1);
        QVERIFY(session.rcvClass);
        QCOMPARE(opened.first().first().value<RcvData *>(), session.rcvClass.data());

        session.StartVersionPoll();
        QVERIFY(version.wait(2000));
        QCOMPARE(version.size(), 1);
        const VersionReply reply = ParseVersionReply(version.first().first().toByteArray());
        QCOMPARE(QString::fromLatin1(ModelByBoot(reply.boot)->name), QStringLiteral("Orvel"));
        QCOMPARE(reply.psn, sim.adapter().serial_number);
        // The poll ends with the reply: no further "?V" goes out, no failure comes later.
        QVERIFY(!session.send_v_timer->isActive());
        QVERIFY(!session.send_v_overtimer->isActive());
    }

    void unplugIsNoticedOnceAndReleaseLetsGo()
    {
        SimBackend sim(SimAdapter::Model::Tavrik, SimBackend::Pace::Immediate);
        AdapterSession session(&sim);
        QSignalSpy gone(&session, &AdapterSession::adapterGone);
        QString error;
        QVERIFY(session.OpenFirstAdapter(&error));
        QCOMPARE(session.device_type, 1);

        sim.plug(); // a notice about some other device: the open one is still there
        QCOMPARE(gone.size(), 0);
        sim.unplug();
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone.first().first().toString(), QStringLiteral("设备已断开连接"));
        QVERIFY(session.FindAdapters().isEmpty());

        session.ReleaseDevice();
        QVERIFY(!session.device);
        sim.plug();
        QCOMPARE(gone.size(), 1); // nothing open, nothing to miss
        // The adapter is free again: it opens anew with a new link.
        QPointer<RcvData> first = session.rcvClass;
        QVERIFY(session.OpenFirstAdapter(&error));
        QVERIFY(session.rcvClass != first);
    }

    void supplySetting_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("set") << false << "当前电压为:2.50V" << QByteArray("2.5");
        QTest::newRow("no reply") << true << "设置电压失败!" << QByteArray();
    }
    void supplySetting()
    {
        QFETCH(bool, silent);
        QFETCH(QString, status);
        QFETCH(QByteArray, kept);
        SimBackend sim(SimAdapter::Model::Orvel, SimBackend::Pace::Immediate);
        SimSupply &supply = *sim.adapter().function<SimSupply>();
        supply.silent = silent;
        AdapterSession session(&sim);
        QString error;
        QVERIFY(session.OpenFirstAdapter(&error));
        SupplySetting setting(session.rcvClass);
        QSignalSpy said(&setting, &SupplySetting::status);
        QSignalSpy finished(&setting, &SupplySetting::finished);
        setting.Send(QStringLiteral("2.50"));
        QVERIFY(setting.waiting());
        QVERIFY(finished.wait(silent ? 10000 : 2000));
        QVERIFY(!setting.waiting());
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().first().toString(), status);
        QCOMPARE(supply.volts, 2.5); // the adapter took the setting either way
        QCOMPARE(session.rcvClass->supply_voltage, kept);
        QCOMPARE(session.rcvClass->flag(ModuleHandle{"voltage"}).load(), 0);
    }

    // Whether an adapter on the bus is the one that was opened, plugged in again.
    void sameAdapter_data()
    {
        QTest::addColumn<QString>("oldSerial");
        QTest::addColumn<QString>("newSerial");
        QTest::addColumn<int>("newType");
        QTest::addColumn<QString>("newProduct");
        QTest::addColumn<bool>("same");
        QTest::newRow("same serial, another port") << "A1"
                                                   << "A1" << 1 << "P" << true;
        QTest::newRow("another serial") << "A1"
                                        << "B2" << 1 << "P" << false;
        QTest::newRow("serial gone") << "A1"
                                     << "" << 1 << "P" << false;
        QTest::newRow("no serials, same model") << ""
                                                << "" << 1 << "P" << true;
        QTest::newRow("no serials, another product") << ""
                                                     << "" << 1 << "Q" << false;
        QTest::newRow("no serials, another identity") << ""
                                                      << "" << 2 << "P" << false;
    }
    void sameAdapter()
    {
        QFETCH(QString, oldSerial);
        QFETCH(QString, newSerial);
        QFETCH(int, newType);
        QFETCH(QString, newProduct);
        QFETCH(bool, same);
        FoundAdapter old{1, {QStringLiteral("/dev/hidraw1"), 0x0483, 0x5750, oldSerial, QStringLiteral("P")}};
        FoundAdapter candidate{newType, {QStringLiteral("/dev/hidraw7"), 0x0483, 0x5750, newSerial, newProduct}};
        QCOMPARE(AdapterSession::SameAdapter(old, candidate), same);
    }

    // Four simulated adapters: each named by its serial number or its path, and each answering
    // with its own serial number.
    void opensTheAdapterNamed()
    {
        QString error;
        const std::unique_ptr<SimBus> bus =
            SimulatedBackend(QStringLiteral("tavrik*4"), &error, SimBackend::Pace::Immediate);
        QVERIFY2(bus, qPrintable(error));
        AdapterSession session(bus.get());
        QCOMPARE(session.FindAdapters().size(), 4);
        QCOMPARE(session.FindAdapter(QStringLiteral("TVK2026120003"))->info.path, QStringLiteral("sim:tavrik/3"));
        QCOMPARE(session.FindAdapter(QStringLiteral("sim:tavrik/2"))->info.serial_number,
                 QStringLiteral("TVK2026120002"));
        QVERIFY(!session.FindAdapter(QStringLiteral("TVK2026120009")));

        QSignalSpy version(&session, &AdapterSession::versionReceived);
        QVERIFY(session.OpenAdapter(*session.FindAdapter(QStringLiteral("TVK2026120003")), &error));
        session.StartVersionPoll();
        QVERIFY(version.wait(2000));
        QCOMPARE(ParseVersionReply(version.first().first().toByteArray()).psn, QStringLiteral("TVK2026120003"));
    }

    // An open adapter is claimed: a second session (another program, or another job of the
    // command line) is told and opens it once the first lets go. Separate simulators never
    // claim each other's adapters.
    void secondOpenerIsRefused()
    {
        QString error;
        const std::unique_ptr<SimBus> bus = SimulatedBackend(QString(), &error, SimBackend::Pace::Immediate);
        AdapterSession first(bus.get());
        AdapterSession second(bus.get());
        const FoundAdapter adapter = first.FindAdapters().first();
        QVERIFY(first.OpenAdapter(adapter, &error));
        QVERIFY(!second.OpenAdapter(adapter, &error));
        QCOMPARE(error, QStringLiteral("设备TVK2026120001正被另一个程序使用(进程%1),请先在该程序中关闭设备!")
                            .arg(QCoreApplication::applicationPid()));
        QVERIFY(!second.device);
        QVERIFY(first.device);

        const std::unique_ptr<SimBus> otherSimulator = SimulatedBackend(QString(), &error, SimBackend::Pace::Immediate);
        AdapterSession elsewhere(otherSimulator.get());
        QVERIFY(elsewhere.OpenFirstAdapter(&error));

        first.ReleaseDevice();
        QVERIFY2(second.OpenAdapter(adapter, &error), qPrintable(error));
    }

    // Awaited back, the adapter is found claimed by someone else: the wait ends and says why.
    void returnClaimedElsewhereEndsTheWait()
    {
        SimBackend sim(SimAdapter::Model::Tavrik, SimBackend::Pace::Immediate);
        AdapterSession waiting(&sim);
        AdapterSession other(&sim);
        QString error;
        QVERIFY(waiting.OpenFirstAdapter(&error));
        sim.unplug();
        waiting.ReleaseDevice();
        sim.plug();
        QVERIFY(other.OpenFirstAdapter(&error));
        QSignalSpy refused(&waiting, &AdapterSession::returnRefused);
        QSignalSpy returned(&waiting, &AdapterSession::adapterReturned);
        waiting.AwaitReturn();
        waiting.CheckReturn();
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused.first().first().toString().contains(QStringLiteral("正被另一个程序使用")));
        QCOMPARE(returned.size(), 0);
        QVERIFY(!waiting.awaitingReturn());
        QVERIFY(!waiting.return_timer->isActive());
    }

    // Back on another path before the wait began (while the window still showed that it had
    // gone): it is still the one awaited.
    void backBeforeTheWaitBegins()
    {
        SimBackend sim(SimAdapter::Model::Tavrik, SimBackend::Pace::Immediate);
        AdapterSession session(&sim);
        QString error;
        QVERIFY(session.OpenFirstAdapter(&error));
        sim.unplug();
        session.ReleaseDevice();
        sim.path = QStringLiteral("sim:tavrik-again");
        sim.plug();
        QSignalSpy returned(&session, &AdapterSession::adapterReturned);
        session.AwaitReturn();
        session.CheckReturn();
        QCOMPARE(returned.size(), 1);
        QCOMPARE(session.device->info().path, QStringLiteral("sim:tavrik-again"));
    }

    void noAdapter()
    {
        SimBackend sim(SimAdapter::Model::Orvel, SimBackend::Pace::Immediate);
        sim.unplug();
        AdapterSession session(&sim);
        QSignalSpy opened(&session, &AdapterSession::linkOpened);
        QString error;
        QVERIFY(!session.OpenFirstAdapter(&error));
        QVERIFY(error.isEmpty()); // the window says "未找到设备!"
        QVERIFY(!session.device);
        QCOMPARE(session.device_type, 0);
        QCOMPARE(opened.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "sessioncore.moc"
