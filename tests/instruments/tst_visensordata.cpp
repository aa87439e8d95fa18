// What the power monitor computes without widgets: records, buffers and their running mean,
// read-out and measurement texts, cursor picks at the window's edges, the charge and energy
// between two samples, the sheets of the export, and the watch list's rules and texts.

#include "instruments/currentwatch.h"
#include "instruments/visensordata.h"

#include <QtTest>

#include <numeric>

namespace {
// Builds a 65-byte report whose first byte stays zero; from byte 1 on it holds the text "?D 0 ",
// the count text, a line end and the raw record bytes.
Report DataReport(const QByteArray &count, const QByteArray &bytes)
{
    QByteArray raw(65, '\0');
    const QByteArray body = "?D 0 " + count + " \r\n" + bytes;
    // replace() overwrites the zeros in place, so the report keeps its 65 bytes whatever the
    // body's length.
    raw.replace(1, body.size(), body);
    return Report(raw);
}

// Fills both rings with the same number of samples from the given counts.
void Fill(ViRing &voltage, ViRing &current, int n, quint32 (*mv)(int), quint32 (*tenths)(int))
{
    // Sample i goes into both rings, so the rings always hold the same number of samples.
    for (int i = 0; i < n; ++i) {
        voltage.append(mv(i));
        current.append(tenths(i));
    }
}
} // namespace

class TestViSensorData : public QObject
{
    Q_OBJECT
private slots:
    void records()
    {
        // One record is five bytes. The first two, 0x0CE4 = 3300, are the millivolts and read as
        // 3.3 V. The other three, 0x003039 = 12345, are the tenths and read as 1234.5 µA.
        const QByteArray record("\x0C\xE4\x00\x30\x39", 5);
        const std::vector<ViRecord> one = ViRecords(DataReport("5", record));
        QCOMPARE(one.size(), size_t(1));
        QCOMPARE(one[0].volts(), 3.3);
        QCOMPARE(one[0].microamps(), 1234.5);
        // The energy is volts × microamps / 1000, so 3.3 × 1234.5 / 1000 = 4.07385.
        QCOMPARE(one[0].energy(), 3.3 * 1234.5 / 1000);
        QVERIFY(qAbs(one[0].energy() - 4.07385) < 1e-12);

        // 24-bit current: the high byte counts; only whole records within the count are taken.
        const QByteArray two = record + QByteArray("\xFF\xFF\xFF\xFF\xFF\x01", 6);
        // Read as hexadecimal, the count "b" is eleven bytes: two whole five-byte records and one
        // leftover byte that is dropped.
        const std::vector<ViRecord> cut = ViRecords(DataReport("b", two));
        QCOMPARE(cut.size(), size_t(2));
        QCOMPARE(cut[1].millivolts, quint16(0xFFFF));
        QCOMPARE(cut[1].tenths, quint32(0xFFFFFF));
        // A count that does not parse yields no records at all.
        QVERIFY(ViRecords(DataReport("x5", record)).empty());
    }

    void ringKeepsTheNewestAndItsRunningMean()
    {
        // The ring divides every raw value by its scale of 10, so a raw 5 reads back as 0.5.
        ViRing ring(10.0);
        std::vector<quint32> all;
        for (int i = 0; i < 130000; ++i) {
            // i × 7919 stays below 2^31 for every i up to 130000, so the int product does not
            // overflow before the modulo.
            const quint32 value = quint32((i * 7919) % 100003);
            ring.append(value);
            all.push_back(value);
            // These checks fall on the first sample, around the 1000-sample mean window and around
            // the 120000-sample capacity.
            if (i == 0 || i == 998 || i == 999 || i == 1000 || i == 119999 || i == 120000 || i == 129999) {
                // The mean covers the newest 1000 samples, or all of them while fewer than 1000
                // have arrived.
                const size_t n = std::min<size_t>(all.size(), 1000);
                const double sum = std::accumulate(all.end() - long(n), all.end(), 0.0);
                QCOMPARE(ring.mean(), sum / double(n) / 10.0);
            }
        }
        // After 130000 appends the ring holds only the newest 120000, so index 0 is sample 10000.
        QCOMPARE(ring.size(), 120000);
        QCOMPARE(ring.at(0), all[10000] / 10.0);
        // windowAt(20000, k) indexes into the newest 20000 samples: k = 19999 is the last sample
        // appended and k = 0 is sample 110000.
        QCOMPARE(ring.windowAt(20000, 19999), all.back() / 10.0);
        QCOMPARE(ring.windowAt(20000, 0), all[110000] / 10.0);
        ring.clear();
        // After clear() the mean of no samples is 0 rather than a division by zero.
        QCOMPARE(ring.mean(), 0.0);
        ring.append(5);
        QCOMPARE(ring.mean(), 0.5);
    }

    void readouts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The current inputs are in µA; 1234.5 µA switches to mA, while 999.94 µA stays in µA with
        // one decimal.
        QTest::newRow("mean current mA") << MeanCurrentText(1234.5) << "1.23mA";
        QTest::newRow("mean current uA") << MeanCurrentText(999.94) << "999.9uA";
        QTest::newRow("mean voltage") << MeanVoltageText(3.3) << "3.30V";
        // The power inputs are in µW: 1234.5 × 3.3 = 4073.85 µW is shown as 4.074 mW, and values
        // below 1 µW are shown in nW.
        QTest::newRow("power mW") << PowerText(1234.5 * 3.3) << "4.074mW";
        QTest::newRow("power uW") << PowerText(999.5) << "999.500uW";
        QTest::newRow("power nW") << PowerText(0.25) << "250.000nW";
        // The energy inputs are in µWs and are divided by 3600 per hour: 3.6e6 µWs is 1000 µWh,
        // which is 1.000 mWh, and 1.8 µWs is 0.5 nWh.
        QTest::newRow("energy an hour at 1 mW") << EnergyText(1000.0 * 3600) << "1.000mWh";
        QTest::newRow("energy uWh") << EnergyText(3600.0) << "1.000uWh";
        QTest::newRow("energy nWh") << EnergyText(1.8) << "0.500nWh";
        // The charge input is in µAs: 2500 × 3600 µAs is 2500 µAh, shown as 2.500 mAh.
        QTest::newRow("charge") << ChargeText(2500.0 * 3600) << "2.500mAh";
        // Every field is printed even when it is zero, so a whole hour still shows 0 minutes and 0
        // seconds.
        QTest::newRow("elapsed one hour") << ElapsedText(3600) << "1时 0分 0秒";
        QTest::newRow("elapsed") << ElapsedText(2 * 3600 + 59 * 60 + 7) << "2时 59分 7秒";
        QTest::newRow("span") << AverageSpan("3.30V") << "<span style=' font-size:16pt; color:red;'>3.30V</span>";
        // Cursor texts show the time with three decimals and the voltage in V with three decimals.
        QTest::newRow("cursor voltage") << CursorVoltageText(1.2345, 3.3) << "[1.234s, 3.300V]";
        QTest::newRow("cursor current") << CursorCurrentText(0.5, 1500) << "[0.500s, 1.50mA]";
        // A cursor current below 1 mA is shown in µA with one decimal.
        QTest::newRow("cursor current uA") << CursorCurrentText(0.5, 80) << "[0.500s, 80.0uA]";
    }
    void readouts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void unitRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("2 s") << MeasureTimeText(2) << "2.0s";
        QTest::newRow("1.5 s") << MeasureTimeText(1.5) << "1.5s";
        // The unit is picked from the size of the value: exactly 1 s is not above the seconds
        // threshold, so it is shown as 1000.0 ms.
        QTest::newRow("1 s is ms") << MeasureTimeText(1) << "1000.0ms";
        QTest::newRow("0.5 s") << MeasureTimeText(0.5) << "500.0ms";
        // The µs texts carry no decimals, so exactly 1 ms is shown as 1000us.
        QTest::newRow("1 ms is us") << MeasureTimeText(0.001) << "1000us";
        QTest::newRow("negative dx") << MeasureTimeText(-0.25) << "-250.0ms";
        // Zero falls through every threshold to the smallest unit.
        QTest::newRow("0 s") << MeasureTimeText(0) << "0us";
        QTest::newRow("0.5 V") << MeasureVoltageText(0.5) << "500.0mV";
        QTest::newRow("dV 3 mV") << MeasureVoltageText(0.503 - 0.5) << "3.0mV";
        QTest::newRow("3.3 V") << MeasureVoltageText(3.3) << "3.3V";
        // The unit follows the magnitude while the sign is kept; volts are shown without padding
        // to a fixed number of decimals.
        QTest::newRow("negative dV") << MeasureVoltageText(-1.25) << "-1.25V";
        QTest::newRow("0.9 mV") << MeasureVoltageText(0.0009) << "900uV";
        QTest::newRow("2.5 A") << MeasureCurrentText(2500000) << "2.5A";
        QTest::newRow("1.5 mA") << MeasureCurrentText(1500) << "1.5mA";
        QTest::newRow("negative dI") << MeasureCurrentText(-1500) << "-1.5mA";
        // As with time, the boundary value stays in the smaller unit: 1000 µA is not shown as 1
        // mA.
        QTest::newRow("1000 uA") << MeasureCurrentText(1000) << "1000.0uA";
        QTest::newRow("12.34 uA") << MeasureCurrentText(12.34) << "12.3uA";
        // -0.04 rounds to zero at one decimal and is shown without a minus sign.
        QTest::newRow("negative small dI") << MeasureCurrentText(-0.04) << "0.0uA";
    }
    void unitRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void picks_data()
    {
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<int>("m");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("fraction");
        // end20 is the time of the last sample in a 20000-sample window, which is where picks
        // beyond that window land.
        const double end20 = vi_axis(19999);
        for (bool cursor : {true, false}) {
            const char *kind = cursor ? "cursor " : "measure ";
            // 120.000 with a full 120 s window: tEnd is 120 itself, floor(x × 1000) one past.
            QTest::addRow("%sfull window end", kind) << cursor << 120000 << 120.0 << 119999 << 120.0 << 1.0;
            QTest::addRow("%sjust below the end", kind) << cursor << 120000 << 119.9996 << 119999 << 120.0 << 1.0;
            // An x past the window clamps to the last sample, and its fraction is 1.
            QTest::addRow("%sbeyond", kind) << cursor << 20000 << 25.0 << 19999 << end20 << 1.0;
            QTest::addRow("%sbefore", kind) << cursor << 20000 << -1.0 << 0 << 0.0 << 0.0;
            // The samples are 1 ms apart: 5.0004 s picks sample 5000 at 5.0 s, and its fraction is
            // 5.0 / end20.
            QTest::addRow("%sinside", kind) << cursor << 20000 << 5.0004 << 5000 << 5.0 << 5.0 / end20;
            // With a single sample, every x picks index 0 at time 0, and only the cursor's
            // fraction tells before (0) from beyond (1).
            QTest::addRow("%sone sample", kind) << cursor << 1 << 0.0 << 0 << 0.0 << 0.0;
            QTest::addRow("%sone sample beyond", kind) << cursor << 1 << 0.2 << 0 << 0.0 << 1.0;
        }
    }
    void picks()
    {
        QFETCH(bool, cursor);
        QFETCH(int, m);
        QFETCH(double, x);
        QFETCH(int, index);
        QFETCH(double, time);
        QFETCH(double, fraction);
        const ViPick pick = cursor ? PickCursorAt(m, x) : PickMeasureAt(m, x);
        QCOMPARE(pick.index, index);
        QCOMPARE(pick.time, time);
        // Measure picks are not checked for a fraction, only cursor picks.
        if (cursor)
            QCOMPARE(pick.fraction, fraction);
    }

    void chargeAndEnergyBetweenTwoPoints()
    {
        // 1 s at 100 µA, then 1 s at 10 mA, at 3.0 V.
        ViRing voltage(1000.0), current(10.0);
        // The voltage ring's scale of 1000 turns 3000 into 3.0 V. The current ring's scale of 10
        // turns 1000 into 100 µA and 100000 into 10000 µA.
        Fill(
            voltage, current, 2000, [](int) { return 3000u; }, [](int i) { return i < 1000 ? 1000u : 100000u; });
        // From 0.5 s to 1.5 s: 0.5 s at 100 µA and 0.5 s at 10 mA, either way round.
        for (auto [a, b] : {std::pair{500, 1500}, std::pair{1500, 500}}) {
            // Samples 500 to 1500 at 1 ms each give a charge of 500 × 100 × 0.001 + 500 × 10000 ×
            // 0.001 = 5050 µAs. At 3.0 V that is an energy of 15150 µWs.
            const ViIntegral sum = IntegrateWindow(voltage, current, 2000, a, b);
            QVERIFY(qAbs(sum.charge - 5050.0) < 1e-6);  // µAs
            QVERIFY(qAbs(sum.energy - 15150.0) < 1e-6); // µWs
            // 5050 / 3600 = 1.4028 µAh and 15150 / 3600 = 4.2083 µWh, both rounded to three
            // decimals.
            QCOMPARE(ChargeText(sum.charge), QStringLiteral("1.403uAh"));
            QCOMPARE(EnergyText(sum.energy), QStringLiteral("4.208uWh"));
        }
        // Equal ends span no samples, so the charge is zero.
        QCOMPARE(IntegrateWindow(voltage, current, 2000, 700, 700).charge, 0.0);
    }

    void sheets_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("none") << 0 << QList<int>{0};
        QTest::newRow("one") << 1 << QList<int>{1};
        // A sheet holds at most 60000 rows, and a sample count that is an exact multiple still
        // gets a trailing empty sheet; zero samples give one empty sheet.
        QTest::newRow("exactly 60000") << 60000 << QList<int>{60000, 0};
        // Only the 120000 samples the rings keep are exported, which is two full sheets plus the
        // empty one.
        QTest::newRow("130 s") << 130000 << QList<int>{60000, 60000, 0};
    }
    void sheets()
    {
        QFETCH(int, samples);
        QFETCH(QList<int>, rows);
        ViRing voltage(1000.0), current(10.0);
        Fill(
            voltage, current, samples, [](int i) { return quint32(i % 5000); }, [](int i) { return quint32(i); });
        // Each row's values are stored in order, voltage then current, so values[0] and values[1]
        // are the first sample's voltage and current.
        const QList<SheetData> sheets = ViSheets(voltage, current);
        QCOMPARE(sheets.size(), rows.size());
        for (int s = 0; s < sheets.size(); ++s) {
            QCOMPARE(sheets[s].name, QStringLiteral("sheet%1").arg(s));
            QCOMPARE(sheets[s].header, (QStringList{QStringLiteral("电压(V)"), QStringLiteral("电流(uA)")}));
            QCOMPARE(sheets[s].rows(), rows[s]);
        }
        if (samples == 130000) {
            // The buffers hold the newest 120,000: the first row is sample 10,000.
            QCOMPARE(sheets[0].values[0], (10000 % 5000) / 1000.0);
            QCOMPARE(sheets[0].values[1], 10000 / 10.0);
            QCOMPARE(sheets[1].values.back(), 129999 / 10.0);
        }
    }

    void watchValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        // Text with no digits, such as a lone sign or a lone point, is not a value.
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("minus only") << "-" << false << 0.0;
        QTest::newRow("point only") << "." << false << 0.0;
        QTest::newRow("100") << "100" << true << 100.0;
        QTest::newRow("100.00") << "100.00" << true << 100.0;
        QTest::newRow("-2.5") << "-2.5" << true << -2.5;
    }
    void watchValues()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        const std::optional<double> read = WatchValue(text);
        QCOMPARE(bool(read), valid);
        if (valid)
            QCOMPARE(*read, value);
    }

    void watchCrossings()
    {
        WatchValues values{};
        WatchChecks checks{};
        values[0] = 100.0;
        checks[0] = true;
        values[1] = 50.0; // not checked: never compared
        WatchStates states{};
        QStringList seen;
        // Slot 0 watches 100. The first mean reports a fall below it, and later means report only
        // changes of side, three reports in all.
        for (double mean : {80.0, 90.0, 100.0, 110.0, 120.0, 100.0, 99.0}) {
            for (const WatchCrossing &c : EvaluateWatch(mean, values, checks, states))
                seen << QStringLiteral("%1%2").arg(c.value).arg(WatchArrow(c.up));
        }
        QCOMPARE(seen, (QStringList{"100↓", "100↑", "100↓"}));
        // An unchecked slot keeps its state at 0 whatever the mean does.
        QCOMPARE(states[1], 0);
    }

    void watchStatesCarryOver()
    {
        WatchValues old{};
        old[0] = 100.0;
        old[1] = 200.0;
        // Slot 0's state is 1 and slot 1's is -1, paired with the values 100 and 200.
        const WatchStates old_states{1, -1};
        WatchValues now{};
        now[0] = 100.0; // same slot and value
        now[3] = 200.0; // the value moved to another slot
        now[4] = 300.0; // new
        // A state follows its value: the same value in the same slot keeps its state, a value that
        // moved to another slot takes its state along, and an emptied slot or a new value starts
        // at 0.
        const WatchStates states = CarryStates(old, old_states, now);
        QCOMPARE(states[0], 1);
        QCOMPARE(states[1], 0); // empty now
        QCOMPARE(states[3], -1);
        QCOMPARE(states[4], 0);
    }

    void watchTexts()
    {
        const QDateTime at(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
        QCOMPARE(WatchTimeText(at), QStringLiteral("2024-05-06 07:08:09.123"));
        // Both calls give the same text, so the time is shown in UTC whatever offset the QDateTime
        // carries.
        QCOMPARE(WatchTimeText(at.toOffsetFromUtc(8 * 3600)), QStringLiteral("2024-05-06 07:08:09.123"));
        // Watch values always keep at least one decimal but add no trailing zeros beyond it.
        QCOMPARE(WatchValueText(100), QStringLiteral("100.0"));
        QCOMPARE(WatchValueText(100.25), QStringLiteral("100.25"));
        QCOMPARE(WatchValueText(-0.5), QStringLiteral("-0.5"));
        QCOMPARE(WatchLogLine(QStringLiteral("2024-05-06 07:08:09.123"), 100, true),
                 QStringLiteral("2024-05-06 07:08:09.123  电流监视值: 100.0uA  ↑"));
    }
};

QTEST_GUILESS_MAIN(TestViSensorData)
#include "tst_visensordata.moc"
