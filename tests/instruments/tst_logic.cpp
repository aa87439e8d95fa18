// The logic pen: records and the sweep, the measurement texts and the nearest point, the VCD
// text, and the page on a fake adapter (refusals, commands, drawing, the two-click measurement).

#include "instruments/captureactions.h"
#include "instruments/logic.h"
#include "drawnpixels.h"
#include "pagefixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_logic{"logic"};

using RecordList = QVector<QPair<int, int>>; // stamp, levels

namespace {
// Packs each record into three bytes: the stamp's high byte, its low byte, then the levels byte,
// one bit per channel. A stamp above 65535 keeps only its low 16 bits.
QByteArray Records(const RecordList &records)
{
    QByteArray bytes;
    for (const auto &r : records)
        bytes += char(r.first >> 8), bytes += char(r.first & 0xFF), bytes += char(r.second);
    return bytes;
}

// Builds a data report's header line with the byte count in hexadecimal. For example, 54 gives "?D
// 0 36 \r\n".
QByteArray DataLine(int count)
{
    return "?D 0 " + QByteArray::number(count, 16) + " \r\n";
}

// What the sweep draws, as text: "clear" and "channel:count:y" per point (x as a count).
struct Recorder : LogicTraces {
    QStringList log;
    void clearAll() override { log << "clear"; }
    // Inverts the sweep's seconds back to a count by scaling with (sumpoint - 1) / 5.0, so x = 5.0
    // logs as sumpoint - 1. y is logged as it comes.
    void append(int channel, double x, double y) override
    {
        log << QStringLiteral("%1:%2:%3").arg(channel).arg(std::llround(x * (sumpoint - 1) / 5.0)).arg(y);
    }
};

struct Logic : PageFixture<LOGIC> {
    Logic() : PageFixture(step_logic) {}

    // Unticks every box first, so only the channels listed are selected. An empty list leaves
    // none.
    void tick(std::initializer_list<int> channels)
    {
        for (QCheckBox *box : page.channel_boxes)
            box->setChecked(false);
        for (int j : channels)
            page.channel_boxes[size_t(j)]->setChecked(true);
    }
    // Starts the capture and feeds the adapter's bare "!M" confirmation at once, as if it had
    // accepted the start.
    void start(std::initializer_list<int> channels)
    {
        tick(channels);
        page.OpenLOGIC();
        device.receive("!M \r\n");
    }
    // Reports carry at most 54 bytes, which is 18 whole records, so no record is split between
    // reports. The single PaintData afterwards draws everything streamed.
    void stream(const RecordList &records)
    {
        const QByteArray bytes = Records(records);
        for (int at = 0; at < bytes.size(); at += 54)
            device.receive(DataLine(qMin(54, bytes.size() - at)), bytes.mid(at, 54));
        page.PaintData();
    }
    // Maps plot coordinates (seconds, channel row) to scene coordinates, so the page gets the same
    // point a real left click there would give.
    void click(double x, double y) { page.mouseClicked(Qt::LeftButton, page.plot->toScene({x, y})); }
};
} // namespace

class TestLogic : public QObject
{
    Q_OBJECT
private slots:
    void records()
    {
        // A stamp of 60,000 reads as 50,000; the partial record at the end is left out.
        const Report report(HidReport(DataLine(8), Records({{100, 1}, {60000, 0x81}}) + "\x01\x02"));
        // DataLine(8) declares two whole records (6 bytes) plus the two loose bytes, so the
        // trailing partial record really is inside the declared payload.
        const std::vector<LogicRecord> got = LogicRecords(report);
        QCOMPARE(int(got.size()), 2);
        QCOMPARE(got[0].stamp, 100);
        QCOMPARE(got[1].stamp, 50000);
        // 0x81 means channels 0 and 7 are high.
        QCOMPARE(int(got[1].levels), 0x81);
    }

    void sweep_data()
    {
        QTest::addColumn<RecordList>("records");
        QTest::addColumn<int>("mask");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QStringList>("drawn");
        // The repeated stamp 350 gives a difference of 0, which counts as a whole period. The
        // third point lands at 350 - 100 + 50,000 = 50,250.
        QTest::newRow("stamps 100, 350, 350: 250 µs, then a full period")
            << RecordList{{100, 0}, {350, 0}, {350, 0}} << 1 << qint64(0)
            << QStringList{"0:0:0", "0:250:0", "0:50250:0"};
        // A high level on channel 0 is drawn at 0.5 and a low one at 0. The edge at 500 is two
        // points with the same x.
        QTest::newRow("a falling edge on channel 0")
            << RecordList{{0, 1}, {500, 0}} << 1 << qint64(0) << QStringList{"0:0:0.5", "0:500:0.5", "0:500:0"};
        // Mask 0x82 selects channels 1 and 7. At the second record 0x7F drops only bit 7, so
        // channel 7 gets a vertical edge from 7.5 to 7 while channel 1 stays at 1.5.
        QTest::newRow("selected channels only, ascending")
            << RecordList{{7, 0xFF}, {9, 0x7F}} << 0x82 << qint64(0)
            << QStringList{"1:0:1.5", "7:0:7.5", "1:2:1.5", "7:2:7.5", "7:2:7"};
        // Starting 5000 counts before the sweep's end, a step of 20,000 runs past it. The sweep is
        // cleared and the point lands at 20,000 - 5000 = 15,000.
        QTest::newRow("the sweep wraps") << RecordList{{0, 0}, {20000, 0}} << 1 << sumpoint - 5000
                                         << QStringList{"0:4995000:0", "clear", "0:15000:0"};
    }
    void sweep()
    {
        QFETCH(RecordList, records);
        QFETCH(int, mask);
        QFETCH(qint64, start);
        QFETCH(QStringList, drawn);
        LogicSweep s;
        // Sets the sweep's position before any record, so the first point is drawn at that count.
        s.sumpointnow = start;
        Recorder traces;
        for (const auto &r : records)
            s.feed({r.first, quint8(r.second)}, mask, traces);
        QCOMPARE(traces.log, drawn);
    }

    void timeTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << 1.234567 << "1.234567s";
        QTest::newRow("milliseconds") << 0.0015 << "1.500000ms";
        QTest::newRow("count 456: microseconds cut") << logicx(456) << "456.000000us";
        // 0.000999999 s is 999.999 µs, shown as 999 because the microseconds are cut, not rounded,
        // and it stays below the millisecond unit.
        QTest::newRow("just under a millisecond") << 0.000999999 << "999.000000us";
    }
    void timeTexts()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(LogicTimeText(seconds), text);
    }

    void measurementTexts()
    {
        // 0.000933 s is not above 1 ms, so the difference is written in microseconds.
        const QString first = FirstPointText(1.234567);
        QCOMPARE(first, QStringLiteral("A点位置：<span style='color: red'>x=1.234567s</span>"));
        // B minus A is 1.2355 - 1.234567 = 0.000933 s. A 31-space gap separates B's position from
        // the difference.
        QCOMPARE(SecondPointText(first, 1.234567, 1.2355),
                 first + "  B点位置：<span style='color: red'>x=1.235500s</span>," + QString(31, ' ') +
                     "时间差值：<span style='color: red'>933.000000us</span> ");
    }

    void nearest_data()
    {
        QTest::addColumn<QVector<double>>("keys");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("index");
        // Keys are ascending with a duplicate at 2, as the two points of a vertical edge.
        const QVector<double> keys{1, 2, 2, 4};
        QTest::newRow("empty") << QVector<double>{} << 1.0 << -1;
        QTest::newRow("before the first") << keys << 0.5 << 0;
        QTest::newRow("beyond the last") << keys << 9.0 << 3;
        // 3.0 is equally far from index 2 (key 2) and index 3 (key 4), and the lower index wins.
        QTest::newRow("tie goes left") << keys << 3.0 << 2;
        QTest::newRow("nearer the right") << keys << 3.5 << 3;
        QTest::newRow("on an edge: its first point") << keys << 2.0 << 1;
        QTest::newRow("nearer the left") << keys << 1.4 << 0;
    }
    void nearest()
    {
        QFETCH(QVector<double>, keys);
        QFETCH(double, x);
        QFETCH(int, index);
        // NearestPoint only reads keys through the accessor, given the count. An empty count
        // answers -1.
        QCOMPARE(NearestPoint(keys.size(), x, [&](int i) { return keys[i]; }), index);
    }

    void nearestChannel()
    {
        QCOMPARE(NearestChannel(0x81, 3.9), 0); // y cut to 3: channel 0 is 3 rows away, channel 7 is 4
        QCOMPARE(NearestChannel(0x81, 4.2), 7); // |7 - 4| = 3 < |0 - 4| = 4
        QCOMPARE(NearestChannel(0x0A, 2.0), 1); // 1 and 3 equally near: the lower
        QCOMPARE(NearestChannel(0, 2.0), -1);
    }

    void labelsSkipFour()
    {
        Logic f;
        QStringList labels;
        for (QCheckBox *box : f.page.channel_boxes)
            labels << box->text();
        // The box texts jump from 通道3 to 通道5, while the boxes stay indexed 0 to 7. Index 4 is the
        // box labelled 通道5, as in the VCD's CH5 below.
        QCOMPARE(labels, (QStringList{"通道0", "通道1", "通道2", "通道3", "通道5", "通道6", "通道7", "通道8"}));
    }

    void startAndStop()
    {
        Logic f;
        f.tick({});
        f.page.OpenLOGIC();
        // With no channel ticked, the start is refused with a prompt and nothing is sent to the
        // adapter.
        QCOMPARE(f.prompts.texts(), QStringList{"请至少选择一个通道"});
        QCOMPARE(f.sentCount(), 0);

        f.tick({0, 7});
        f.page.OpenLOGIC();
        // The channel mask is written in decimal: channels 0 and 7 are 0x81 = 129.
        QCOMPARE(f.lastLine(), QByteArray("?M LOGIC CHANNEL129 \r\n"));
        f.device.receive("!M \r\n");
        QCOMPARE(f.page.button1->text(), QStringLiteral("停止"));
        QVERIFY(f.page.time_paint->isActive());
        f.stream({{100, 0x01}, {600, 0x80}});
        // Channel 0 is high from 100 and falls at 600, giving points 0.5, 0.5, 0. Channel 7 rises
        // at 600, so its third point is 7.5.
        QCOMPARE(f.page.traces[0].size(), 3);
        QCOMPARE(f.page.traces[7].size(), 3);
        QCOMPARE(f.page.traces[7].valueAt(2), 7.5);

        f.page.OpenLOGIC();
        QCOMPARE(f.lastLine(), QByteArray("?M LOGIC CHANNELCLOSE \r\n"));
        f.device.receive("!M \r\n");
        // The link flag clears only once the stop's "!M" arrives.
        QCOMPARE(f.link.flag(step_logic).load(), 0);
        QVERIFY(!f.page.time_paint->isActive());
        QCOMPARE(f.page.traces[0].size(), 3); // the traces stay
        // The stop adds no prompt; only the refusal from the empty selection is still there.
        QVERIFY(f.prompts.texts().size() == 1);
    }

    // A start the adapter refuses is told to stop, and the measurement and the VCD keep to
    // the capture on screen, not to the channels of the start that did not happen.
    void refusedStartKeepsToTheCaptureShown()
    {
        Logic f;
        QTemporaryDir dir;
        f.page.resize(900, 600);
        f.start({1});
        f.stream({{0, 0}, {1000, 0x02}, {3000, 0}});
        // Stops the channel 1 capture, so it becomes the capture on screen before the refused
        // start.
        f.page.OpenLOGIC();
        f.device.receive("!M \r\n");
        f.tick({1, 6});
        f.page.OpenLOGIC();
        f.device.receive("!M PARAM_ERROR \r\n");
        // The refusal is answered by a stop and then a version request.
        QCOMPARE(f.device.lines().mid(f.device.lines().size() - 2),
                 (QList<QByteArray>{"?M LOGIC CHANNELCLOSE \r\n", "?V \r\n"}));
        f.device.receive("!M \r\n"); // the stop's
        f.device.receive("!V BOOT1.0 APP1.2 \r\n");
        QCOMPARE(f.link.flag(step_logic).load(), 0);
        QCOMPARE(f.page.button1->text(), QStringLiteral("开始"));

        f.page.plot->setRanges(0, 0.005, 0, 8);
        f.page.plot->replotNow();
        f.page.MeasureValue();
        // The click lands near channel 1, the one on screen. Channel 6, from the refused start, is
        // not picked.
        f.click(0.0011, 1.2);
        QCOMPARE(f.page.clicked_count, 1);
        QCOMPARE(f.page.pre_curve, 1);

        f.prompts.file_names.enqueue(dir.filePath("capture"));
        ExportLogicVcd(f.page, ExportRange::All);
        QFile file(dir.filePath("capture.vcd")); // the suffix typed for the user
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only CH1 is written, and its changes at 1000 and 3000 µs come from the streamed stamps.
        QCOMPARE(file.readAll(), QByteArray("$timescale 1us $end\n$scope module logic $end\n"
                                            "$var wire 1 \" CH1 $end\n$upscope $end\n$enddefinitions $end\n"
                                            "#0\n0\"\n#1000\n1\"\n#3000\n0\"\n"));
    }

    void measurement()
    {
        Logic f;
        f.page.resize(900, 600);
        f.start({1, 2});
        // Channel 1 rises at 1 ms and falls at 3 ms; channel 2 stays low.
        f.stream({{0, 0}, {1000, 0x02}, {3000, 0}});
        f.page.plot->setRanges(0, 0.005, 0, 8);
        f.page.plot->replotNow();
        f.page.MeasureValue();
        // The measurement is now on, and the button offers to hide it.
        QCOMPARE(f.page.button3->text(), QStringLiteral("隐藏相对值"));

        f.click(0.0011, 1.2); // nearest on channel 1: the rise at 1 ms
        QCOMPARE(f.page.clicked_count, 1);
        QCOMPARE(f.page.pre_curve, 1);
        QCOMPARE(f.page.plot->label(), FirstPointText(logicx(1000)));
        QCOMPARE(f.page.marker_curve.size(), 1);

        f.click(0.0029, 2.3); // B stays on A's trace
        QCOMPARE(f.page.clicked_count, 0);
        QCOMPARE(f.page.plot->label(), SecondPointText(FirstPointText(logicx(1000)), logicx(1000), logicx(3000)));
        QCOMPARE(f.page.marker_curve.size(), 2);
        // B takes A's y, because it stays on A's trace even though the click was at 2.3.
        QCOMPARE(f.page.marker_curve.valueAt(1), f.page.marker_curve.valueAt(0));

        // B on a trace that a new sweep emptied does nothing; a later click completes it.
        f.click(0.0011, 1.2);
        // Empties channel 1's trace, as a new sweep would, while A stays pending.
        f.page.traces[1].clear();
        f.click(0.002, 1.2);
        QCOMPARE(f.page.clicked_count, 1);
        // Puts a point back on channel 1, so the next click has a nearest point and completes the
        // measurement.
        f.stream({{4000, 0x02}});
        f.click(0.002, 1.2);
        QCOMPARE(f.page.clicked_count, 0);

        // Hiding the measurement drops a pending A.
        f.click(0.0011, 1.2);
        // Hides the measurement: the label and markers are cleared and the pending A is dropped.
        f.page.MeasureValue();
        QCOMPARE(f.page.plot->label(), QString());
        QCOMPARE(f.page.marker_curve.size(), 0);
        f.page.MeasureValue();
        f.click(0.0011, 2.1);
        // Channel 2 being picked shows a fresh A. A kept A would have turned this click into B on
        // channel 1.
        QCOMPARE(f.page.pre_curve, 2);
    }

    // Each wire one value at #0, the last value of a time, and the capture's end at the close.
    // A pulse of one microsecond in a sweep of five seconds is drawn.
    void spikeIsDrawnInTheFullSweep()
    {
        Logic f;
        f.page.resize(900, 600);
        f.page.show();
        f.start({0});
        RecordList records;
        for (int t = 0; t <= 5000; ++t) // every ms of the sweep, low
            records << qMakePair((t * 1000) % StampPeriod, 0);
        records.insert(2501, qMakePair(1, 1)); // high at 2,500,001 µs for one µs
        records.insert(2502, qMakePair(2, 0)); // low again
        f.stream(records.mid(0, 4995));
        QCOMPARE(f.page.plot->ranges(), QRectF(0, 0, 5, 8));
        QVERIFY(DrawnAt(*f.page.plot, {logicx(2500001), 0.5}, LOGIC::channelColours[0]));
        // At 1.5 s the channel is only low, so nothing is drawn at the high row there.
        QVERIFY(!DrawnAt(*f.page.plot, {logicx(1500000), 0.5}, LOGIC::channelColours[0], 3));
    }

    void vcd_data()
    {
        QTest::addColumn<QVector<QPointF>>("channel0");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QByteArray>("changes");
        const auto at = [](qint64 t, double y) { return QPointF(logicx(t), y); };
        // ! names CH0 and % names CH5. The trace starts high, falls at 500, and #900 closes the
        // capture after the last change.
        QTest::newRow("a fall, captured on after it")
            << QVector<QPointF>{at(0, 0.5), at(500, 0.5), at(500, 0), at(800, 0)} << qint64(900)
            << QByteArray("#0\n1!\n0%\n#500\n0!\n#900\n");
        QTest::newRow("steady for 2 s") << QVector<QPointF>{at(0, 0), at(2000000, 0)} << qint64(2000000)
                                        << QByteArray("#0\n0!\n0%\n#2000000\n");
        // Both points at time 0 leave only their last value, 1, at #0.
        QTest::newRow("a sweep that starts with an edge at 0")
            << QVector<QPointF>{at(0, 0), at(0, 0.5), at(300, 0.5)} << qint64(300)
            << QByteArray("#0\n1!\n0%\n#300\n");
        // The low value before the edge is written at #0 and the edge at #40.
        QTest::newRow("a sweep that starts later with an edge")
            << QVector<QPointF>{at(40, 0), at(40, 0.5), at(300, 0.5)} << qint64(300)
            << QByteArray("#0\n0!\n0%\n#40\n1!\n#300\n");
        // When the end equals the last change, #800 carries that change and no extra closing time
        // is added.
        QTest::newRow("the end is the last change") << QVector<QPointF>{at(0, 0.5), at(800, 0.5), at(800, 0)}
                                                    << qint64(800) << QByteArray("#0\n1!\n0%\n#800\n0!\n");
    }
    void vcd()
    {
        QFETCH(QVector<QPointF>, channel0);
        QFETCH(qint64, end);
        QFETCH(QByteArray, changes);
        std::array<std::vector<QPointF>, LogicChannels> traces;
        traces[0] = std::vector<QPointF>(channel0.begin(), channel0.end());
        // Trace index 4 sits flat at its own row, which is low, so CH5 only ever writes 0 at #0.
        traces[4] = {{0, 4}, {logicx(200), 4}};
        // Mask 0x11 picks indices 0 and 4. The wires are named CH0 and CH5 because of the label
        // skip over four.
        QCOMPARE(LogicVcd(traces, 0x11, end), QByteArray("$timescale 1us $end\n$scope module logic $end\n"
                                                         "$var wire 1 ! CH0 $end\n$var wire 1 % CH5 $end\n"
                                                         "$upscope $end\n$enddefinitions $end\n") +
                                                  changes);
    }
};

QTEST_MAIN(TestLogic)
#include "tst_logic.moc"
