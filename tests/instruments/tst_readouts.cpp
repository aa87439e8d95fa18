// The readouts and the trigger without widgets: analog windows (levels, RMS, frequency with its
// hysteresis), logic traces (edges, period, duty, the range), the cell texts, the level
// crossings and the window the display holds in each trigger mode.

#include "instruments/readouts.h"
#include "instruments/trigger.h"

#include <QtTest>

#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(TriggerEdge)

namespace {
std::vector<double> Samples(int count, const std::function<double(int)> &f)
{
    std::vector<double> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[size_t(i)] = f(i);
    return values;
}

// A logic trace as the pen draws it from a list of (time, level) records: a point per record,
// two where the level changed.
struct Trace {
    std::vector<qint64> counts;
    std::vector<int> levels;
    explicit Trace(const std::vector<std::pair<qint64, int>> &records)
    {
        for (const auto &[t, level] : records) {
            if (!levels.empty() && levels.back() != level) {
                counts.push_back(t);
                levels.push_back(levels.back());
            }
            counts.push_back(t);
            levels.push_back(level);
        }
    }
    LogicReadout measure(qint64 from, qint64 to) const
    {
        return MeasureLogic(
            int(counts.size()), [this](int i) { return counts[size_t(i)]; },
            [this](int i) { return levels[size_t(i)]; }, from, to);
    }
};

// A PWM output of `period` µs high for `high` µs at the start of each, from 0 to `end`, with a
// record every `step` µs between the edges.
Trace Pwm(qint64 period, qint64 high, qint64 end, qint64 step)
{
    std::vector<std::pair<qint64, int>> records;
    for (qint64 t = 0; t <= end; t += step)
        records.emplace_back(t, t % period < high ? 1 : 0);
    return Trace(records);
}
} // namespace

class TestReadouts : public QObject
{
    Q_OBJECT
private slots:
    void analog_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("rms");
        QTest::addColumn<double>("frequency");
        // The DAC's sine between 0 and 2.5 V at 1 Hz, five whole periods at 1000 samples a second.
        QTest::newRow("sine") << Samples(5000, [](int i) { return 1.25 + 1.25 * std::sin(2 * M_PI * i / 1000.0); })
                              << 0.0 << 2.5 << 1.25 << 1.25 * std::sqrt(1.5) << 1.0;
        // A triangle of 5 Hz with noise of ±5 % of its swing: the noise crosses the mean several
        // times at each pass, the hysteresis counts one.
        QTest::newRow("noisy triangle")
            << Samples(1000, [](int i) { return std::abs((i % 200) - 100) / 100.0 + (i % 2 ? 0.05 : -0.05); }) << -0.05
            << 1.04 << 0.5 << 0.57953 << 5.0;
        // A steady level with one count of noise has no frequency.
        QTest::newRow("steady") << Samples(1000, [](int i) { return 1.0 + (i % 2) * 0.0001; }) << 1.0 << 1.0001
                                << 1.00005 << 1.00005 << 0.0;
        // A period and a half from a crest: one rising crossing only.
        QTest::newRow("no whole period") << Samples(1500, [](int i) { return std::cos(2 * M_PI * i / 1000.0); }) << -1.0
                                         << 1.0 << 0.0 << 0.7071 << 0.0;
        QTest::newRow("one sample") << std::vector<double>{3.3} << 3.3 << 3.3 << 3.3 << 3.3 << 0.0;
    }
    void analog()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, mean);
        QFETCH(double, rms);
        QFETCH(double, frequency);
        const AnalogReadout r =
            MeasureAnalog([&values](int i) { return values[size_t(i)]; }, int(values.size()), 0.001, 0.0001);
        QCOMPARE(r.count, int(values.size()));
        QVERIFY(std::abs(r.min - min) < 1e-9);
        QVERIFY(std::abs(r.max - max) < 1e-9);
        QCOMPARE(r.peakToPeak(), r.max - r.min);
        QVERIFY2(std::abs(r.mean - mean) < 2e-3, qPrintable(QString::number(r.mean)));
        QVERIFY2(std::abs(r.rms - rms) < 2e-3, qPrintable(QString::number(r.rms)));
        QVERIFY2(std::abs(r.frequency - frequency) < frequency * 1e-4 + 1e-12,
                 qPrintable(QString::number(r.frequency)));
    }

    void logic_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("edges");
        QTest::addColumn<double>("period");
        QTest::addColumn<double>("duty");
        // 1 kHz, 25 % over 10.1 ms: rises at 0 (not an edge: the first point), 1 … 10 ms.
        QTest::newRow("whole") << 250 << qint64(0) << qint64(10100) << 20 << 1e-3 << 0.25;
        QTest::newRow("between markers") << 250 << qint64(2500) << qint64(5100) << 5 << 1e-3 << 0.25;
        QTest::newRow("75 %") << 750 << qint64(0) << qint64(10100) << 20 << 1e-3 << 0.75;
        // One rise and one fall: the edges, no whole period.
        QTest::newRow("one period cut") << 250 << qint64(900) << qint64(1500) << 2 << 0.0 << 0.0;
        QTest::newRow("no edge") << 250 << qint64(400) << qint64(900) << 0 << 0.0 << 0.0;
    }
    void logic()
    {
        QFETCH(int, high);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, edges);
        QFETCH(double, period);
        QFETCH(double, duty);
        const LogicReadout r = Pwm(1000, high, 10100, 50).measure(from, to);
        QCOMPARE(r.edges, edges);
        QVERIFY(std::abs(r.period - period) < 1e-12);
        QVERIFY(std::abs(r.duty - duty) < 1e-12);
        QCOMPARE(r.frequency(), period > 0 ? 1.0 / period : 0.0);
    }

    void span()
    {
        const std::vector<double> v{3.0, 1.0, 4.0, 1.0, 5.0};
        const auto at = [&v](int i) { return v[size_t(i)]; };
        for (auto [a, b] : {std::pair{1, 3}, std::pair{3, 1}}) {
            const SpanStats s = MeasureSpan(at, a, b);
            QCOMPARE(s.min, 1.0);
            QCOMPARE(s.max, 4.0);
            QCOMPARE(s.mean, 2.0);
        }
        QCOMPARE(MeasureSpan(at, 4, 4).mean, 5.0);

        // The power monitor: 3.3 V at 1 mA, then 3.0 V at 2 mA; the power is taken per sample.
        const std::vector<double> volts{9.0, 3.3, 3.0};
        const std::vector<double> microamps{9.0, 1000.0, 2000.0};
        QCOMPARE(ViSpanLine([&volts](int i) { return volts[size_t(i)]; },
                            [&microamps](int i) { return microamps[size_t(i)]; }, 2, 1),
                 QStringLiteral("电压：最小 3.0V 最大 3.3V 平均 3.15V 电流：最小 1000.0uA 最大 2.0mA 平均 1.5mA "
                                "功率：最小 3.300mW 最大 6.000mW 平均 4.650mW"));
    }

    void texts()
    {
        QCOMPARE(ReadoutVolts(2.5), QStringLiteral("2.5000V"));
        QCOMPARE(ReadoutVolts(0.0123), QStringLiteral("12.3mV"));
        QCOMPARE(ReadoutVolts(0.0), QStringLiteral("0.0mV"));
        QCOMPARE(ReadoutFrequency(1000.0), QStringLiteral("1.0000kHz"));
        QCOMPARE(ReadoutFrequency(0.99984), QStringLiteral("0.9998Hz"));
        QCOMPARE(ReadoutFrequency(0.0), QStringLiteral("--"));
        QCOMPARE(ReadoutPeriod(1e-3), QStringLiteral("1.000ms"));
        QCOMPARE(ReadoutPeriod(2.5e-5), QStringLiteral("25.0us"));
        QCOMPARE(ReadoutPeriod(1.5), QStringLiteral("1.500000s"));
        QCOMPARE(ReadoutPeriod(0.0), QStringLiteral("--"));
        QCOMPARE(ReadoutDuty(0.25, 1e-3), QStringLiteral("25.0%"));
        QCOMPARE(ReadoutDuty(0.0, 0.0), QStringLiteral("--"));
    }

    void findTrigger_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<int>("from");
        QTest::addColumn<TriggerEdge>("edge");
        QTest::addColumn<int>("found");
        const std::vector<double> wave{0.5, 1.0, 2.0, 3.0, 2.0, 1.0, 2.5, 0.0};
        // level 2.0: rising from below to at or above it, falling from at or above to below
        QTest::newRow("rising reaches the level") << wave << 0 << TriggerEdge::Rising << 2;
        QTest::newRow("rising after the first") << wave << 3 << TriggerEdge::Rising << 6;
        QTest::newRow("falling") << wave << 0 << TriggerEdge::Falling << 5;
        QTest::newRow("either") << wave << 3 << TriggerEdge::Either << 5;
        QTest::newRow("the step into `from` counts") << wave << 6 << TriggerEdge::Rising << 6;
        QTest::newRow("none left") << wave << 7 << TriggerEdge::Rising << -1;
        QTest::newRow("starting above") << std::vector<double>{2.5, 3.0, 2.0} << 0 << TriggerEdge::Rising << -1;
        QTest::newRow("empty") << std::vector<double>{} << 0 << TriggerEdge::Either << -1;
    }
    void findTrigger()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(int, from);
        QFETCH(TriggerEdge, edge);
        QFETCH(int, found);
        QCOMPARE(FindTrigger([&values](int i) { return values[size_t(i)]; }, from, int(values.size()), 2.0, edge),
                 found);
    }

    // The window the display holds: 100 positions, 10 before the trigger.
    void modes()
    {
        TriggerState single;
        single.setWindow(100, 10);
        QVERIFY(!single.searching(50)); // off: the live view
        single.setMode(TriggerMode::Single);
        QVERIFY(single.searching(50));
        QVERIFY(!single.searched(-1, 50));
        QCOMPARE(single.searchFrom(), qint64(50));
        QVERIFY(single.searched(70, 80));
        QCOMPARE(single.start(), qint64(60));
        QVERIFY(!single.complete(159));
        QVERIFY(single.complete(160));
        QVERIFY(!single.searching(1000)); // held until the user goes back
        single.release();
        QVERIFY(!single.frozen());
        QVERIFY(single.searching(1000));
        QCOMPARE(single.searchFrom(), qint64(80));

        TriggerState normal;
        normal.setWindow(100, 10);
        normal.setMode(TriggerMode::Normal);
        QVERIFY(normal.searched(70, 80));
        QVERIFY(!normal.searching(159)); // the window is still filling
        QVERIFY(normal.searching(160));
        QCOMPARE(normal.searchFrom(), qint64(160)); // not into the window on screen
        QVERIFY(!normal.searched(-1, 10000));       // the window stays
        QVERIFY(normal.frozen());
        QVERIFY(normal.searched(10050, 10060));
        QCOMPARE(normal.trigger(), qint64(10050));

        TriggerState automatic;
        automatic.setWindow(100, 10);
        automatic.setMode(TriggerMode::Auto);
        QVERIFY(automatic.searched(70, 80));
        QVERIFY(!automatic.searched(-1, 160 + 49));
        QVERIFY(automatic.searched(-1, 160 + 50)); // half a window without a trigger: live again
        QVERIFY(!automatic.frozen());

        // The part before the trigger is shorter than the window.
        TriggerState clamped;
        clamped.setWindow(5, 10);
        QCOMPARE(clamped.pre(), qint64(4));
    }
};

QTEST_MAIN(TestReadouts)
#include "tst_readouts.moc"
