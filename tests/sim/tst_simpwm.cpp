// The simulated PWM outputs: the settings the adapter takes and refuses, the level and the
// edges of a running output, an update of a running output, and the synchronisation.

#include "sim/simadapter.h"
#include "sim/simpwm.h"
#include "simwire.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {
struct Adapter : SimWire {
    SimPwm &pwm = *sim.function<SimPwm>();
    qint64 now() const { return clock.now().count(); }
};
} // namespace

class TestSimPwm : public QObject
{
    Q_OBJECT
private slots:
    void settings_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray ok = "!M \r\n";
        const QByteArray refused = "!M PARAM_ERROR \r\n";
        QTest::newRow("lowest") << QByteArray("PWM0 FREQ1.0 DUTY0.00 POLAL CAMSDIS") << ok;
        QTest::newRow("highest") << QByteArray("PWM2 FREQ10000000 DUTY100.00 POLAH CAMSEN") << ok;
        QTest::newRow("below 1 Hz") << QByteArray("PWM1 FREQ0.9 DUTY50.00 POLAL CAMSDIS") << refused;
        QTest::newRow("above 10 MHz") << QByteArray("PWM1 FREQ10000001 DUTY50.00 POLAL CAMSDIS") << refused;
        QTest::newRow("duty above 100") << QByteArray("PWM1 FREQ100 DUTY100.01 POLAL CAMSDIS") << refused;
        QTest::newRow("negative duty") << QByteArray("PWM1 FREQ100 DUTY-1.00 POLAL CAMSDIS") << refused;
        QTest::newRow("not a number") << QByteArray("PWM1 FREQ1e3 DUTY50.00 POLAL CAMSDIS") << refused;
        QTest::newRow("polarity") << QByteArray("PWM1 FREQ100 DUTY50.00 POLAX CAMSDIS") << refused;
        QTest::newRow("centre-aligned") << QByteArray("PWM1 FREQ100 DUTY50.00 POLAL CAMSON") << refused;
        QTest::newRow("a field missing") << QByteArray("PWM1 FREQ100 DUTY50.00 POLAL") << refused;
        QTest::newRow("close") << QByteArray("PWM2 CLOSE") << ok;
        QTest::newRow("synchronise") << QByteArray("PWM0 DYN") << ok;
        QTest::newRow("no such channel") << QByteArray("PWM3 CLOSE") << QByteArray("!M CMD_INVALID \r\n");
    }
    void settings()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        Adapter a;
        QCOMPARE(a.command("?M " + line + " \r\n"), reply);
        QCOMPARE(a.pwm.outputs[1].running, false);
    }

    // 1 kHz at 25 %: edge-aligned the active part starts each period, centred it sits in the
    // middle; low polarity inverts the level. An update of a running output keeps its periods;
    // "DYN" starts the periods of every output anew.
    void levels()
    {
        Adapter a;
        a.clock.advance(123us);
        const qint64 t0 = a.now();
        a.command("?M PWM0 FREQ1000 DUTY25.00 POLAH CAMSDIS \r\n");
        a.command("?M PWM1 FREQ1000 DUTY25.00 POLAL CAMSEN \r\n");
        QCOMPARE(a.pwm.level(0, t0), 1);
        QCOMPARE(a.pwm.level(0, t0 + 249999), 1);
        QCOMPARE(a.pwm.level(0, t0 + 250000), 0);
        QCOMPARE(a.pwm.nextChange(0, t0), t0 + 250000);
        QCOMPARE(a.pwm.nextChange(0, t0 + 250000), t0 + 1000000);
        QCOMPARE(a.pwm.level(1, t0 + 374999), 1);
        QCOMPARE(a.pwm.level(1, t0 + 375000), 0);
        QCOMPARE(a.pwm.nextChange(1, t0 + 400000), t0 + 625000);
        QCOMPARE(a.pwm.level(2, t0), 0); // not running
        QCOMPARE(a.pwm.nextChange(2, t0), qint64(-1));

        a.clock.advance(1500us);
        a.command("?M PWM0 FREQ500 DUTY50.00 POLAH CAMSDIS \r\n");
        QCOMPARE(a.pwm.nextChange(0, t0), t0 + 1000000);
        a.command("?M PWM0 FREQ500 DUTY100.00 POLAH CAMSDIS \r\n");
        QCOMPARE(a.pwm.level(0, t0 + 1500000), 1);
        QCOMPARE(a.pwm.nextChange(0, t0), qint64(-1));

        a.command("?M PWM0 DYN \r\n");
        QCOMPARE(a.pwm.outputs[0].origin, a.now());
        QCOMPARE(a.pwm.outputs[1].origin, a.now());
        a.command("?M PWM0 CLOSE \r\n");
        QCOMPARE(a.pwm.level(0, a.now()), 0);
    }
};

QTEST_MAIN(TestSimPwm)
#include "tst_simpwm.moc"
