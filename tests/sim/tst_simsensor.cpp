// The simulated voltage and current sensor: its start and close lines, whole reports of ten
// records on the clock, the record format, the voltage following the supply, calibration.

#include "sim/simsensor.h"
#include "simwire.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestSimSensor : public QObject
{
    Q_OBJECT
private slots:
    void startRecordsAndClose()
    {
        SimWire wire;
        QCOMPARE(wire.command("?M SENSOR SAMPRD500 \r\n"), QByteArray("!M PARAM_ERROR \r\n"));
        QCOMPARE(wire.command("?M SENSOR SAMPRD1000 \r\n"), QByteArray("!M \r\n"));
        wire.run(25ms);
        QCOMPARE(wire.sent.size(), 2); // whole reports only while running
        QCOMPARE(wire.text(0), QByteArray("?D 0 32 \r\n"));
        const QByteArray bytes = wire.allData();
        QCOMPARE(bytes.size(), 100);
        QCOMPARE(bytes.left(5), QByteArray("\x0C\xE4\x00\x03\x20", 5)); // 3300 mV, 80.0 µA

        QCOMPARE(wire.command("?M ADJ VOL5.0 \r\n"), QByteArray("!M ADJ \r\n"));
        QCOMPARE(wire.command("?C \r\n"), QByteArray("!C \r\n"));
        wire.sent.clear();
        wire.sim.handle(SimAdapter::replyReport("?M SENSOR SAMPRD1 CLOSE \r\n"));
        // The five records that came due go out before the reply; at the new supply voltage.
        QCOMPARE(wire.sent.size(), 2);
        QCOMPARE(wire.text(0), QByteArray("?D 0 19 \r\n"));
        QCOMPARE(wire.data(0).left(2), QByteArray("\x13\x88", 2));
        QCOMPARE(wire.text(1), QByteArray("!M \r\n"));
        QVERIFY(!wire.sim.streaming());
    }

    void theLoadSleepsAndBursts()
    {
        QCOMPARE(SimSensor::Profile(0), SimSensor::SleepTenths);
        QCOMPARE(SimSensor::Profile(5999), SimSensor::SleepTenths);
        QCOMPARE(SimSensor::Profile(6000), SimSensor::BurstTenths);
        QCOMPARE(SimSensor::Profile(6010), SimSensor::ActiveTenths);
        QCOMPARE(SimSensor::Profile(16000), SimSensor::BurstTenths);
    }
};

QTEST_GUILESS_MAIN(TestSimSensor)
#include "tst_simsensor.moc"
