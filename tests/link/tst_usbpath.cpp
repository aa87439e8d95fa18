// The real USB path (the hidapi backend, the udev hot-plug monitor) on stand-ins for the C
// functions of both libraries, with the session, the link and the console job on top.

#include "usbstandins.h"

#include "cli/adapterjob.h"
#include "cli/console.h"
#include "cli/firmwarecommand.h"
#include "link/hid/hidapibackend.h"
#include "link/hid/hotplugmonitor.h"
#include "session/adaptersession.h"

#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <mutex>

Q_DECLARE_METATYPE(standin::udev::Failure)

using standin::UsbAdapter;
namespace hid = standin::hid;
namespace udev = standin::udev;

namespace {
const UsbAdapter First{"/dev/hidraw3", 0x0483, 0x5750, QStringLiteral("TVK2026120001")};
const UsbAdapter Second{"/dev/hidraw7", 0x0483, 0x5750, QStringLiteral("TVK2026120002")};

// The reports a device handed to its handler, from its reader thread.
struct Heard {
    std::mutex mutex;
    QList<QByteArray> reports;
    HidDevice::InputHandler handler()
    {
        return [this](const QByteArray &report) {
            std::lock_guard<std::mutex> lock(mutex);
            reports << report;
        };
    }
    QList<QByteArray> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }
};

HidDeviceInfo At(const QByteArray &path)
{
    HidDeviceInfo info;
    info.path = QString::fromLatin1(path);
    return info;
}

QByteArray Padded(const QByteArray &text)
{
    return QByteArray(1, '\0') + text + QByteArray(64 - text.size(), '\0');
}

// The session over the hidapi backend with the adapter at `path` open.
struct Opened {
    HidapiBackend backend;
    AdapterSession session{&backend};
    explicit Opened(const UsbAdapter &adapter)
    {
        QString error;
        const std::optional<FoundAdapter> found = session.FindAdapter(adapter.serial);
        QVERIFY(found);
        QVERIFY2(session.OpenAdapter(*found, &error), qPrintable(error));
    }
};
} // namespace

class TestUsbPath : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<RcvData::Severity>();
        qRegisterMetaType<RcvData::NoticeKind>();
    }
    void init()
    {
        hid::reset();
        udev::reset();
        hid::plug(First);
    }
    void cleanup()
    {
        QCOMPARE(hid::openHandles(), 0);
        QCOMPARE(hid::enumerationsHeld(), 0);
        QVERIFY(!hid::closedDuringRead());
        QCOMPARE(udev::live(), 0);
    }

    // hidraw hands over the 64 bytes without the report id: it is put back in front, a short read
    // is filled with zeros (not with what a longer one left), an empty read gives nothing, and a
    // read interrupted by a signal (Ctrl-C in the console program) does not end the reading.
    void reportsGetTheirIdBack()
    {
        HidapiBackend backend;
        QString error;
        std::unique_ptr<HidDevice> device = backend.open(At(First.path), &error);
        QVERIFY(device);
        Heard heard;
        device->setInputHandler(heard.handler());
        const QByteArray full(64, 'F');
        hid::queueRead(First.path, full);
        hid::queueRead(First.path, {});
        QTRY_COMPARE(heard.all().size(), 1);
        hid::failReads(First.path, EINTR, false);
        hid::queueRead(First.path, "!V BOOT");
        QTRY_COMPARE(heard.all().size(), 2);
        QCOMPARE(heard.all(), (QList<QByteArray>{QByteArray(1, '\0') + full, Padded("!V BOOT")}));
        device->close();
    }

    // The adapter pulled while its reader waits: the read fails, the hot-plug notice ends the
    // session's hold on it, and a write names the reason.
    void adapterLeavesDuringARead()
    {
        Opened o(First);
        QSignalSpy gone(&o.session, &AdapterSession::adapterGone);
        QTRY_VERIFY(hid::readsUnderWay() > 0);
        hid::unplug(First.path);
        udev::event("remove", "hidraw");
        QTRY_COMPARE(gone.count(), 1);
        QCOMPARE(o.session.device->send(Padded("?V \r\n")), WriteErrorText(ENODEV));
        o.session.ReleaseDevice();
    }

    // A read that fails for good ends the reader; the adapter stays listed, so nothing tells it
    // has gone: the next exchange ends with the link's time-out, the program keeps running.
    void readErrorEndsInATimeOut()
    {
        Opened o(First);
        QSignalSpy notices(o.session.rcvClass, &RcvData::notice);
        hid::failReads(First.path, EIO, true);
        o.session.Send_V_Command();
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, 3000);
        QCOMPARE(notices.first().at(2).value<RcvData::NoticeKind>(), RcvData::TimeOut);
    }

    // A failed write: the text of the write's own error number, a WriteFailed notice.
    void writeErrors_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("no device") << ENODEV;
        QTest::newRow("i/o error") << EIO;
        QTest::newRow("no error number") << 0;
    }
    void writeErrors()
    {
        QFETCH(int, error);
        Opened o(First);
        QSignalSpy notices(o.session.rcvClass, &RcvData::notice);
        hid::failWrites(First.path, error);
        o.session.Send_V_Command();
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), WriteErrorText(error));
        QCOMPARE(notices.first().at(2).value<RcvData::NoticeKind>(), RcvData::WriteFailed);
        QVERIFY(hid::written(First.path).isEmpty());
    }

    // Closing while the reader waits in a read: the handle is freed only once the read returned.
    void closeDuringARead()
    {
        HidapiBackend backend;
        QString error;
        std::unique_ptr<HidDevice> device = backend.open(At(First.path), &error);
        QTRY_VERIFY(hid::readsUnderWay() > 0);
        device->close();
        QCOMPARE(hid::openHandles(), 0);
        QVERIFY(!hid::closedDuringRead());
        QVERIFY(!backend.open(At("/dev/hidraw9"), &error));
        QCOMPARE(error, QStringLiteral("无法打开设备 /dev/hidraw9"));
    }

    void monitorEvents_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("subsystem");
        QTest::addColumn<int>("changes");
        QTest::newRow("hidraw added") << QByteArray("add") << QByteArray("hidraw") << 1;
        QTest::newRow("hidraw removed") << QByteArray("remove") << QByteArray("hidraw") << 1;
        QTest::newRow("another subsystem") << QByteArray("add") << QByteArray("input") << 0;
    }
    void monitorEvents()
    {
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, subsystem);
        QFETCH(int, changes);
        HotPlugMonitor monitor;
        QVERIFY(monitor.isActive());
        QSignalSpy changed(&monitor, &HotPlugMonitor::changed);
        udev::event(action.constData(), subsystem.constData());
        QTest::qWait(50);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(udev::live(), 2); // the context and the monitor; every device released
    }

    // Without notices the session looks for its adapter every second, and still finds it gone.
    void monitorThatCannotStart_data()
    {
        QTest::addColumn<udev::Failure>("failure");
        QTest::newRow("no context") << udev::Failure::Context;
        QTest::newRow("no monitor") << udev::Failure::Monitor;
        QTest::newRow("does not receive") << udev::Failure::Receiving;
    }
    void monitorThatCannotStart()
    {
        QFETCH(udev::Failure, failure);
        udev::failAt(failure);
        Opened o(First);
        QVERIFY(!o.backend.hotPlugNotices());
        QVERIFY(!o.session.PresenceNote().isEmpty());
        QSignalSpy gone(&o.session, &AdapterSession::adapterGone);
        hid::unplug(First.path);
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 3000);
        o.session.ReleaseDevice();
    }

    // Two adapters with the same ids: both listed, each opened by its path and written there
    // alone; the other one leaving does not end the session's hold on the open one.
    void twoAdaptersWithTheSameIds()
    {
        hid::plug(Second);
        Opened o(Second);
        QStringList paths;
        for (const FoundAdapter &adapter : o.session.FindAdapters())
            paths << adapter.info.path;
        QCOMPARE(paths, (QStringList{"/dev/hidraw3", "/dev/hidraw7"}));
        QCOMPARE(o.session.device->info().path, QStringLiteral("/dev/hidraw7"));
        o.session.Send_V_Command();
        QCOMPARE(hid::written(Second.path).size(), 1);
        QVERIFY(hid::written(First.path).isEmpty());
        QSignalSpy gone(&o.session, &AdapterSession::adapterGone);
        hid::unplug(First.path);
        udev::event("remove", "hidraw");
        QTest::qWait(100);
        QCOMPARE(gone.count(), 0);
        o.session.ReleaseDevice();
    }

    // A firmware that answers the version request with garbage: the console job ends with a
    // clear message and its exit code.
    void garbageVersionReply_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no reply form") << QByteArray("\xFF\xFE garbage \x01\x02") << int(ExitTimedOut)
                                       << "time-out: ?V 命令超时!";
        QTest::newRow("a version reply without fields") << QByteArray("!V \x01\x02\xFF garbage") << int(ExitNoAdapter)
                                                        << "answered its version request without a boot loader version";
    }
    void garbageVersionReply()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, code);
        QFETCH(QString, message);
        hid::onWrite([answer](const QByteArray &path, const QByteArray &) { hid::queueRead(path, answer); });
        HidapiBackend backend;
        Console console;
        FILE *said = std::tmpfile();
        console.err = said;
        CliArguments args;
        args.words = QStringList{"firmware", "check"};
        AdapterSession finder(&backend);
        AdapterJob job(&backend, *finder.FindAdapter(First.serial), std::make_unique<FirmwareCommand>(args, console),
                       console);
        QSignalSpy finished(&job, &AdapterJob::finished);
        job.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
        QCOMPARE(finished.first().at(0).toInt(), code);
        std::rewind(said);
        char text[512] = {};
        const size_t n = std::fread(text, 1, sizeof text - 1, said);
        std::fclose(said);
        QVERIFY2(QString::fromUtf8(text, int(n)).contains(message), text);
    }
};

QTEST_GUILESS_MAIN(TestUsbPath)
#include "tst_usbpath.moc"
