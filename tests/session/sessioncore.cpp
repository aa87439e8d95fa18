// The adapter session on the simulated adapter with no window, built from the session library
// alone (it needs no widget or GUI library: checked beside the link's program): finding and
// opening the adapter, the version check, the unplug notice, the release.

#include "session/adaptersession.h"
#include "session/firmware.h"
#include "sim/simbackend.h"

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
        QVERIFY(!session.AdapterPresent());

        session.ReleaseDevice();
        QVERIFY(!session.device);
        sim.plug();
        QCOMPARE(gone.size(), 1); // nothing open, nothing to miss
        // The adapter is free again: it opens anew with a new link.
        QPointer<RcvData> first = session.rcvClass;
        QVERIFY(session.OpenFirstAdapter(&error));
        QVERIFY(session.rcvClass != first);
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
