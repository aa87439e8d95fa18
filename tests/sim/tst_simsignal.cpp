// The simulated adapter's DAC outputs: the command forms and range checks, updates of a running
// output, and the levels that analog inputs 0 and 1 read.

#include "sim/simadapter.h"
#include "sim/simclock.h"
#include "sim/simosc.h"
#include "sim/simsignal.h"
#include "sim/simsupply.h"
#include "simwire.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {
struct Adapter : SimWire {
    // Analog input k's samples over `ms` milliseconds, in volts.
    QVector<double> sample(int k, int ms)
    {
        // The channel mask has one bit per input: input 0 gives mask 1, input 1 gives mask 2.
        command("?M OSC CHANNEL" + QByteArray::number(1 << k) + " \r\n");
        // The tests take one sample per millisecond: 100 ms gives 100 samples.
        clock.advance(std::chrono::milliseconds(ms));
        // Closing sends the samples still due before the reply, so allData holds the whole window.
        command("?M OSC CHANNEL CLOSE \r\n");
        const QByteArray bytes = allData();
        QVector<double> volts;
        // Samples are big-endian 16-bit values in tenths of a millivolt: 0x80E8 = 33000 gives 3.3
        // V. A trailing odd byte is skipped.
        for (int i = 0; i + 1 < bytes.size(); i += 2)
            volts << (quint8(bytes[i]) << 8 | quint8(bytes[i + 1])) / 10000.0;
        return volts;
    }
};
} // namespace

class TestSimSignal : public QObject
{
    Q_OBJECT
private slots:
    // Frequency goes up to 42000 Hz, phase to 360, duty to 100 and amplitude to 5.0 V. AMPLVDD is
    // accepted only for DC, and each wave takes exactly its own fields.
    void commands_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("sine") << QByteArray("?M SIGNAL0 SINE FREQ1000 PHSE0 AMPL3.3 \r\n") << QByteArray("!M \r\n");
        QTest::newRow("square at the limits")
            << QByteArray("?M SIGNAL1 SQUARE FREQ42000 DUTY100 AMPL5.0 \r\n") << QByteArray("!M \r\n");
        QTest::newRow("DC, two decimals") << QByteArray("?M SIGNAL0 DC AMPL2.50 \r\n") << QByteArray("!M \r\n");
        QTest::newRow("DC at the supply") << QByteArray("?M SIGNAL0 DC AMPLVDD \r\n") << QByteArray("!M \r\n");
        QTest::newRow("close") << QByteArray("?M SIGNAL1 SQUARE CLOSE \r\n") << QByteArray("!M \r\n");
        QTest::newRow("frequency above 42 kHz")
            << QByteArray("?M SIGNAL0 SINE FREQ42001 PHSE0 AMPL3.3 \r\n") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("phase above 360") << QByteArray("?M SIGNAL0 SINE FREQ10 PHSE361 AMPL3.3 \r\n")
                                         << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("duty above 100") << QByteArray("?M SIGNAL1 SQUARE FREQ10 DUTY101 AMPL3.3 \r\n")
                                        << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("amplitude above 5 V")
            << QByteArray("?M SIGNAL0 DC AMPL5.01 \r\n") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("negative amplitude")
            << QByteArray("?M SIGNAL0 DC AMPL-0.1 \r\n") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("supply level only for DC")
            << QByteArray("?M SIGNAL0 SINE FREQ10 PHSE0 AMPLVDD \r\n") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("duty given to a sine")
            << QByteArray("?M SIGNAL0 SINE FREQ10 DUTY5 AMPL1.0 \r\n") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("field missing") << QByteArray("?M SIGNAL0 SQUARE FREQ10 AMPL1.0 \r\n")
                                       << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("unknown wave") << QByteArray("?M SIGNAL0 TRIANGLE FREQ10 AMPL1.0 \r\n")
                                      << QByteArray("!M PARAM_ERROR \r\n");
        // An output that does not exist gives CMD_INVALID, while bad fields on a real output give
        // PARAM_ERROR.
        QTest::newRow("no third output") << QByteArray("?M SIGNAL2 DC AMPL1.0 \r\n")
                                         << QByteArray("!M CMD_INVALID \r\n");
    }
    // Each row runs on a fresh adapter, so no earlier command changes its reply.
    void commands()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        Adapter a;
        QCOMPARE(a.command(line), reply);
    }

    // A refused command leaves the output as it was; an accepted one replaces it at once.
    void updatesAndLevels()
    {
        Adapter a;
        SimSignal &dac = *a.sim.function<SimSignal>();
        a.command("?M SIGNAL1 DC AMPL2.50 \r\n");
        // AMPL7 is above 5 V and refused, so the 2.50 V setting stays.
        a.command("?M SIGNAL1 DC AMPL7 \r\n");
        QCOMPARE(a.sample(1, 5), QVector<double>(5, 2.5));
        a.command("?M SIGNAL1 DC AMPL1.20 \r\n");
        QCOMPARE(a.sample(1, 5), QVector<double>(5, 1.2));

        // The supply is set to 5.0 V before the command that asks for the supply level.
        a.sim.function<SimSupply>()->volts = 5.0;
        a.command("?M SIGNAL0 DC AMPLVDD \r\n");
        // Read directly from the output at an arbitrary time, a DC level does not depend on the
        // time.
        QCOMPARE(dac.level(0, 0.123), 5.0);

        // 10 Hz sine of 3.3 V starting at 90°: 3.3 V at 0, 1.65 V a quarter period on.
        a.command("?M SIGNAL0 SINE FREQ10 PHSE90 AMPL3.3 \r\n");
        // At 10 Hz a period is 100 ms, so the 100 one-per-millisecond samples cover exactly one
        // period.
        const QVector<double> sine = a.sample(0, 100);
        QCOMPARE(sine.size(), 100);
        QCOMPARE(sine[0], 3.3);
        // 25 ms on, the phase is 90° + 90° = 180°, the midpoint of a swing from 0 to 3.3 V, i.e.
        // 1.65 V. At 50 ms the phase is 270°, the bottom, 0 V.
        QCOMPARE(sine[25], 1.65);
        QCOMPARE(sine[50], 0.0);
        // The swing tops out at AMPL; it is not doubled around a midpoint.
        QCOMPARE(*std::max_element(sine.begin(), sine.end()), 3.3);

        a.command("?M SIGNAL0 SQUARE FREQ100 DUTY25 AMPL5.0 \r\n");
        const QVector<double> square = a.sample(0, 10);
        // 100 Hz gives a 10 ms period, and 25 % duty keeps it high for 2.5 ms. The samples at 0, 1
        // and 2 ms read 5 V, and 3 to 9 ms read 0 V.
        QCOMPARE(square, QVector<double>({5, 5, 5, 0, 0, 0, 0, 0, 0, 0}));

        // A closed output gives the input back to its own test signal.
        a.command("?M SIGNAL0 DC CLOSE \r\n");
        QVERIFY(!dac.running(0));
        // The second sample is compared with the oscilloscope's input-0 function for index 1,
        // scaled to volts.
        QCOMPARE(a.sample(0, 3)[1], a.sim.function<SimOsc>()->inputs[0](1) / 10000.0);
    }
};

QTEST_GUILESS_MAIN(TestSimSignal)
#include "tst_simsignal.moc"
