// The simulated adapter's ADC and logic-pen streams: channel masks, report sizes of whole
// groups and records, the clock, the stamps, and the close after the last data report.

#include "sim/simadapter.h"
#include "sim/simbackend.h"
#include "sim/simclock.h"
#include "sim/simlogic.h"
#include "sim/simosc.h"
#include "simwire.h"

#include <QtTest>

#include <mutex>

using namespace std::chrono_literals;

namespace {
using Adapter = SimWire;
} // namespace

class TestSimStreams : public QObject
{
    Q_OBJECT
private slots:
    void oscMasks_data()
    {
        QTest::addColumn<QByteArray>("mask");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("0") << QByteArray("0") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("16") << QByteArray("16") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("1") << QByteArray("1") << QByteArray("!M \r\n");
        QTest::newRow("15") << QByteArray("15") << QByteArray("!M \r\n");
        QTest::newRow("logic 0") << QByteArray("L0") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("logic 256") << QByteArray("L256") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("logic 255") << QByteArray("L255") << QByteArray("!M \r\n");
    }
    void oscMasks()
    {
        QFETCH(QByteArray, mask);
        QFETCH(QByteArray, reply);
        Adapter a;
        const QByteArray line =
            mask.startsWith('L') ? "?M LOGIC CHANNEL" + mask.mid(1) + " \r\n" : "?M OSC CHANNEL" + mask + " \r\n";
        QCOMPARE(a.command(line), reply);
        QCOMPARE(a.sim.streaming(), reply == "!M \r\n");
    }

    void oscReports_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bytes");
        QTest::newRow("one channel: 27 samples") << 1 << 1 << 54;
        QTest::newRow("two channels: 13 groups") << 5 << 2 << 52;
        QTest::newRow("three channels: 9 groups") << 7 << 3 << 54;
        QTest::newRow("four channels: 6 groups") << 15 << 4 << 48;
    }
    void oscReports()
    {
        QFETCH(int, mask);
        QFETCH(int, channels);
        QFETCH(int, bytes);
        Adapter a;
        a.command("?M OSC CHANNEL" + QByteArray::number(mask) + " \r\n");
        a.run(1000ms);
        const int per_report = bytes / (2 * channels);
        const int groups = 1000 / per_report * per_report; // whole reports only while running
        QCOMPARE(a.allData().size(), groups * 2 * channels);
        for (int i = 0; i < a.sent.size(); ++i)
            QCOMPARE(a.text(i), "?D 0 " + QByteArray::number(bytes, 16) + " \r\n");

        // The close sends the groups still due, then answers.
        a.clock.advance(1000ms);
        a.command("?M OSC CHANNEL CLOSE \r\n");
        QCOMPARE(a.text(a.sent.size() - 1), QByteArray("!M \r\n"));
        QCOMPARE((groups + a.allData().size() / (2 * channels)), 2000);
        QVERIFY(!a.sim.streaming());
    }

    void oscValues()
    {
        Adapter a;
        SimOsc &osc = *a.sim.function<SimOsc>();
        osc.inputs[0] = [](qint64 i) { return quint16(i); };
        a.command("?M OSC CHANNEL5 \r\n"); // channel 2: the target supply, 3.3 V
        a.run(13ms);
        QCOMPARE(a.sent.size(), 1);
        QByteArray expected;
        for (int i = 0; i < 13; ++i)
            expected += char(0) + QByteArray(1, char(i)) + "\x80\xE8"; // 33,000 = 3.3 V
        QCOMPARE(a.data(0), expected);
    }

    void logicRecords()
    {
        Adapter a;
        SimLogic &logic = *a.sim.function<SimLogic>();
        logic.inputs[0] = logic.square(0);     // not the PWM output wired to it
        a.command("?M LOGIC CHANNEL129 \r\n"); // inputs 0 (0.5 ms) and 7 (125 ms)
        a.run(130ms);
        const QByteArray bytes = a.allData();
        for (int i = 0; i < a.sent.size(); ++i)
            QVERIFY(a.data(i).size() % 3 == 0 && a.data(i).size() <= 54);
        // Every change of input 0 and the one of input 7 at 125 ms: a record each 0.5 ms.
        QCOMPARE(bytes.size() / 3, 261);
        qint64 t = 0;
        int previous = 0;
        for (int r = 0; r < bytes.size() / 3; ++r) {
            const int stamp = (quint8(bytes[3 * r]) << 8) | quint8(bytes[3 * r + 1]);
            QCOMPARE(stamp, int(t % 50000));
            QCOMPARE(int(quint8(bytes[3 * r + 2])), logic.levels(t));
            if (r > 0)
                QVERIFY(quint8(bytes[3 * r + 2]) != previous);
            previous = quint8(bytes[3 * r + 2]);
            t += 500;
        }

        // Steady inputs still give a record every 10 ms.
        a.command("?M LOGIC CHANNELCLOSE \r\n");
        QCOMPARE(a.text(a.sent.size() - 1), QByteArray("!M \r\n"));
        a.command("?M LOGIC CHANNEL64 \r\n"); // input 6 changes every 50 ms
        a.run(100ms);
        QCOMPARE(a.allData().size() / 3, 11);
    }

    // An input faster than the link carries: the pen sends at most one report a millisecond,
    // drops what does not fit, and answers its close behind at most its buffer.
    void logicOverflow_data()
    {
        QTest::addColumn<QByteArray>("pwm");
        QTest::addColumn<qint64>("least"); // records in the minute
        // Sampled once a µs, 10 MHz shows the same level at every sample: a record each 10 ms.
        QTest::newRow("10 MHz") << QByteArray("?M PWM0 FREQ10000000 DUTY50.00 POLAH CAMSDIS \r\n") << qint64(5999);
        // A change every one or two µs: the link's 18 records a millisecond, no more.
        QTest::newRow("333 kHz") << QByteArray("?M PWM0 FREQ333333 DUTY50.00 POLAH CAMSDIS \r\n")
                                 << qint64(18 * 60000);
    }
    void logicOverflow()
    {
        QFETCH(QByteArray, pwm);
        QFETCH(qint64, least);
        Adapter a;
        a.clock.advance(1234567ns); // the PWM's periods do not start on a whole µs
        QCOMPARE(a.command(pwm), QByteArray("!M \r\n"));
        QCOMPARE(a.command("?M LOGIC CHANNEL1 \r\n"), QByteArray("!M \r\n"));
        int most = 0;
        qint64 records = 0;
        for (int ms = 0; ms < 60000; ++ms) { // a minute polled by a link that keeps up
            a.run(1ms);
            most = std::max(most, int(a.sent.size()));
            records += a.allData().size() / 3;
        }
        QCOMPARE(most, 1);
        QVERIFY(records >= least);
        // A link busy for five seconds: the pen's buffer, not five seconds of records.
        a.run(5000ms);
        QCOMPARE(int(a.sent.size()), SimLogic::BufferReports);
        a.clock.advance(3s);
        QCOMPARE(a.command("?M LOGIC CHANNELCLOSE \r\n"), QByteArray("?D 0 36 \r\n"));
        QVERIFY(a.sent.size() <= SimLogic::BufferReports + 1);
        QCOMPARE(a.text(a.sent.size() - 1), QByteArray("!M \r\n"));
        QVERIFY(!a.sim.streaming());
    }

    // The link fetches due stream reports by itself while a stream runs.
    void backendStreams()
    {
        SimManualClock clock;
        SimBackend backend(SimAdapter::Model::Orvel, SimBackend::Pace::Immediate);
        backend.setClock(clock);
        const HidDeviceInfo info = backend.enumerate(0x30CC, 0xAE01).value(0);
        std::unique_ptr<HidDevice> device = backend.open(info, nullptr);
        std::mutex mutex;
        int data_reports = 0;
        device->setInputHandler([&](const QByteArray &r) {
            std::lock_guard<std::mutex> lock(mutex);
            data_reports += r.mid(1, 2) == "?D";
        });
        QVERIFY(device->send(SimAdapter::replyReport("?M OSC CHANNEL1 \r\n")).isEmpty());
        clock.advance(270ms);
        QTRY_VERIFY([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return data_reports == 10;
        }());
        device->close();
    }
};

QTEST_MAIN(TestSimStreams)
#include "tst_simstreams.moc"
