// The ADC page: payload decoding, value texts, the cursor rules, the 60,000-value buffers, and
// the page on a fake adapter (start refusals, commands, drawing, stale reports, closing).

#include "instruments/captureactions.h"
#include "instruments/osc.h"
#include "instruments/osctools.h"
#include "instruments/readouttable.h"
#include "drawnpixels.h"
#include "pagefixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The link modules this file talks to.
constexpr ModuleHandle step_uart{"uart"};
constexpr ModuleHandle step_osc{"osc"};

namespace {
// Sample counts as the adapter sends them: 16-bit big-endian.
QByteArray Samples(const QVector<int> &counts)
{
    QByteArray bytes;
    for (int c : counts)
        bytes += char(c >> 8), bytes += char(c & 0xFF);
    return bytes;
}

QByteArray DataLine(int count)
{
    return "?D 0 " + QByteArray::number(count, 16) + " \r\n";
}

struct Osc : PageFixture<OSC> {
    Osc() : PageFixture(step_osc)
    {
        page.resize(900, 600);
        page.show(); // a hidden page draws nothing
    }

    void tick(std::initializer_list<int> channels)
    {
        for (QCheckBox *box : page.channel_boxes)
            box->setChecked(false);
        for (int k : channels)
            page.channel_boxes[size_t(k)]->setChecked(true);
    }
    void start(std::initializer_list<int> channels)
    {
        tick(channels);
        page.OpenADC();
        device.receive("!M \r\n");
    }
    // Sample groups in data reports of at most 48 bytes, then one paint pass.
    void stream(const QVector<int> &counts)
    {
        const QByteArray bytes = Samples(counts);
        for (int at = 0; at < bytes.size(); at += 48)
            device.receive(DataLine(qMin(48, bytes.size() - at)), bytes.mid(at, 48));
        page.PaintData();
    }
    QVector<double> curve(int k) const
    {
        QVector<double> values;
        const Plot::Curve &c = page.curves[size_t(k)];
        for (int i = 0; i < c.size(); ++i)
            values << c.valueAt(i);
        return values;
    }
};

// The curve of a channel against its window computed from scratch: each point a sample of the
// window at its key, the first and last sample there, and of every block of samples (a pixel
// column) its lowest and highest; at most two points a block besides the ends. Blocks are counted
// from the first sample the envelope took: `dropped` samples before the oldest one kept.
void CheckEnvelope(const Plot::Curve &curve, const SampleRing &ring, int m, int block, int dropped = 0)
{
    QVERIFY(curve.size() <= 2 * (m / block + 2) + 2);
    QVector<bool> drawn(m, false);
    for (int p = 0; p < curve.size(); ++p) {
        const int i = int(std::lround(curve.keyAt(p) / OscAxisSpacing));
        QVERIFY(i >= 0 && i < m);
        QCOMPARE(curve.keyAt(p), hor_axis(i));
        QCOMPARE(curve.valueAt(p), ring.windowAt(m, i));
        drawn[i] = true;
    }
    QVERIFY(drawn.first() && drawn.last());
    const int start = ring.size() - m;
    for (int b = (start + dropped) / block * block - dropped; b < ring.size(); b += block) {
        double low = 1e9, high = -1e9;
        bool low_seen = false, high_seen = false;
        for (int at = std::max(b, start); at < std::min(b + block, ring.size()); ++at) {
            low = std::min(low, ring.at(at));
            high = std::max(high, ring.at(at));
        }
        for (int at = std::max(b, start); at < std::min(b + block, ring.size()); ++at) {
            low_seen = low_seen || (drawn[at - start] && ring.at(at) == low);
            high_seen = high_seen || (drawn[at - start] && ring.at(at) == high);
        }
        QVERIFY2(low_seen && high_seen, qPrintable(QStringLiteral("block at %1").arg(b)));
    }
}

struct Rings {
    std::array<SampleRing, OscChannels> rings;
    std::array<int, OscChannels> window{};
    void fill(int k, const QVector<double> &values)
    {
        for (double v : values)
            rings[size_t(k)].append(v);
        window[size_t(k)] = values.size();
    }
    CursorPick pick(double x, double y) const
    {
        return PickCursor({&rings[0], &rings[1], &rings[2], &rings[3]}, window, x, y);
    }
};
} // namespace

class TestOsc : public QObject
{
    Q_OBJECT
private slots:
    void payload_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("used");
        QTest::newRow("51 declared, 54 present, two channels") << QByteArray("?D 0 33 \r\n") << 54 << 2 << 48;
        QTest::newRow("declared beyond the report") << QByteArray("?D 0 36 \r\n") << 20 << 1 << 20;
        QTest::newRow("one-digit count") << QByteArray("?D 0 8 \r\n") << 54 << 3 << 6;
        QTest::newRow("count not hexadecimal") << QByteArray("?D 0 zz \r\n") << 54 << 1 << 0;
    }
    void payload()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, present);
        QFETCH(int, channels);
        QFETCH(int, used);
        const Report report(HidReport(line, QByteArray(present, '\x11')).left(1 + line.size() + present));
        QCOMPARE(OscPayload(report, channels).size(), used);
    }

    void valueTexts_data()
    {
        QTest::addColumn<double>("volts");
        QTest::addColumn<QString>("text");
        QTest::newRow("3.3") << 3.3 << "3.3V";
        QTest::newRow("full scale") << SampleVolts(0xFF, 0xFF) << "6.5535V";
        QTest::newRow("2 keeps one decimal") << 2.0 << "2.0V";
        QTest::newRow("0x2711") << SampleVolts(0x27, 0x11) << "1.0001V";
        QTest::newRow("0x2710 is exactly 1 V") << SampleVolts(0x27, 0x10) << "1000.0mV";
        QTest::newRow("50 mV") << 0.05 << "50.0mV";
        QTest::newRow("zero") << SampleVolts(0, 0) << "0.0mV";
    }
    void valueTexts()
    {
        QFETCH(double, volts);
        QFETCH(QString, text);
        QCOMPARE(GetShowY(volts), text);
    }

    void cursor_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fraction");
        // Channel 0 holds 0.000, 0.001, … V per index, channel 2 holds 3.0 V flat, 5000 values.
        const double end = hor_axis(4999);
        QTest::newRow("right of the data: last value at tEnd") << 9.0 << 3.5 << 2 << "[4.999s, 3.0V]" << 1.0;
        QTest::newRow("left of 0: first value at 0") << -1.0 << 0.0 << 0 << "[0.000s, 0.0mV]" << 0.0;
        QTest::newRow("index rounded, not cut") << 4.35 << 4.0 << 0 << "[4.350s, 4.35V]" << 4.35 / end;
        QTest::newRow("equal distances: higher channel") << 1.0 << 2.0 << 2 << "[1.000s, 3.0V]" << 1.0 / end;
    }
    void cursor()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(int, channel);
        QFETCH(QString, text);
        QFETCH(double, fraction);
        Rings r;
        QVector<double> ramp, flat;
        for (int i = 0; i < 5000; ++i)
            ramp << i / 1000.0, flat << 3.0;
        r.fill(0, ramp);
        r.fill(2, flat);
        const CursorPick pick = r.pick(x, y);
        QCOMPARE(pick.channel, channel);
        QCOMPARE(pick.text(), text);
        QCOMPARE(pick.fraction, fraction);
    }

    void cursorWithoutWindows()
    {
        Rings r;
        QCOMPARE(r.pick(1.0, 1.0).channel, -1);
        r.fill(3, {0.5});
        const CursorPick one = r.pick(0.0, 0.0);
        QCOMPARE(one.channel, 3);
        QCOMPARE(one.fraction, 0.0); // a window of one value
    }

    void ringKeepsTheNewest()
    {
        SampleRing ring;
        for (int i = 0; i < 61000; ++i)
            ring.append(i);
        QCOMPARE(ring.size(), OscBufferLength);
        QCOMPARE(ring.at(0), 1000.0);
        QCOMPARE(ring.windowAt(20000, 0), 41000.0);
        QCOMPARE(ring.windowAt(20000, 19999), 60999.0);
    }

    void startRefusals()
    {
        Osc f;
        f.tick({});
        f.page.OpenADC();
        QCOMPARE(f.prompts.texts(), QStringList{"请至少选择一个通道!"});
        QCOMPARE(f.sentCount(), 0);
        QCOMPARE(f.page.button1->text(), QStringLiteral("开始"));

        f.link.flag(step_uart) = 1;
        f.tick({0});
        f.page.OpenADC();
        QCOMPARE(f.sentCount(), 0);
        QCOMPARE(f.link.flag(step_osc).load(), 0);
    }

    void startAndStop()
    {
        Osc f;
        f.tick({1, 3});
        f.page.OpenADC();
        QCOMPARE(f.lastLine(), QByteArray("?M OSC CHANNEL10 \r\n"));
        QCOMPARE(f.link.flag(step_osc).load(), 1);
        QVERIFY(!f.page.time_paint->isActive()); // not before the adapter confirms
        f.device.receive("!M \r\n");
        QCOMPARE(f.page.button1->text(), QStringLiteral("停止"));
        QVERIFY(!f.page.button3->isEnabled());
        QVERIFY(!f.page.channel_group->isEnabled());
        QVERIFY(f.page.time_paint->isActive());
        QCOMPARE(f.page.time_paint->interval(), StreamPage::PaintInterval);

        // Channels 1 and 3 in ascending order; bytes that spell a keyword are data, not an error.
        f.stream({0x4255, 0x5359, 10000, 10001});
        QCOMPARE(f.curve(1), (QVector<double>{1.6981, 1.0}));
        QCOMPARE(f.curve(3), (QVector<double>{2.1337, 1.0001}));
        QCOMPARE(f.curve(0), QVector<double>{0.0}); // untouched
        QVERIFY(f.prompts.shown.isEmpty());

        f.page.OpenADC();
        QCOMPARE(f.lastLine(), QByteArray("?M OSC CHANNEL CLOSE \r\n"));
        f.stream({20000, 20000}); // still drawn until the reply
        f.device.receive("!M \r\n");
        QCOMPARE(f.link.flag(step_osc).load(), 0);
        QCOMPARE(f.page.button1->text(), QStringLiteral("开始"));
        QVERIFY(f.page.button3->isEnabled());
        QVERIFY(!f.page.time_paint->isActive());
        QCOMPARE(f.curve(1).size(), 3); // kept for the cursor

        f.start({0}); // a new start clears the plot
        QCOMPARE(f.curve(1), QVector<double>{0.0});
        QCOMPARE(f.page.my_list[1].size(), 0);
    }

    void buffersAndWindows()
    {
        Osc f;
        f.start({2});
        QVector<int> counts;
        for (int i = 0; i < 61000; ++i)
            counts << (i * 7919) % 65536; // every block has its lowest and highest elsewhere
        // In several passes, so that the curve scrolls block by block as well as in one go.
        f.stream(counts.mid(0, 30000));
        f.stream(counts.mid(30000, 30500));
        f.stream(counts.mid(60500));
        f.page.OpenADC();
        f.device.receive("!M \r\n"); // stopped: the last, incomplete column is drawn too
        const SampleRing &ring = f.page.my_list[2];
        QCOMPARE(ring.size(), OscBufferLength);
        QCOMPARE(ring.at(0), counts[1000] / 10000.0);
        const int block = f.page.envelopes[2].block();
        QVERIFY(block > 1);
        // The envelope took every sample as it came, the 1000 the ring has let go of too.
        CheckEnvelope(f.page.curves[2], ring, 20000, block, 1000);

        f.page.time_box->setCurrentText(QStringLiteral("5s"));
        QCOMPARE(f.page.plot->ranges(), QRectF(0, -1, 5, 8));
        QVERIFY(f.page.envelopes[2].block() < block);
        CheckEnvelope(f.page.curves[2], ring, 5000, f.page.envelopes[2].block());
        QCOMPARE(f.page.curves[2].keyAt(f.page.curves[2].size() - 1), hor_axis(4999));

        // While hidden the page draws nothing; shown again, it draws what came meanwhile.
        f.start({2});
        f.page.hide();
        f.stream(counts.mid(0, 3000));
        QCOMPARE(f.page.curves[2].size(), 1); // the cleared plot
        f.page.show();
        CheckEnvelope(f.page.curves[2], f.page.my_list[2], 3000, f.page.envelopes[2].block());
    }

    // One sample of 5 V among 60,000 of 1 V is drawn at every display duration, however many
    // samples share its pixel column; the flat line around it stays at 1 V.
    void spikeStaysAtEveryViewLength_data()
    {
        QTest::addColumn<int>("keyDowns"); // in the duration box, from "5s"
        QTest::addColumn<int>("window");
        QTest::newRow("5s") << 0 << 5000;
        QTest::newRow("10s") << 1 << 10000;
        QTest::newRow("20s") << 2 << 20000;
        QTest::newRow("60s") << 3 << 60000;
    }
    void spikeStaysAtEveryViewLength()
    {
        QFETCH(int, keyDowns);
        QFETCH(int, window);
        Osc f;
        f.start({1});
        QVector<int> counts(OscBufferLength, 10000);
        counts[59000] = 50000;
        f.stream(counts);
        QTest::keyClick(f.page.time_box, Qt::Key_Home);
        for (int i = 0; i < keyDowns; ++i)
            QTest::keyClick(f.page.time_box, Qt::Key_Down);
        QCOMPARE(f.page.windowLength(1), window);
        const double spike = hor_axis(59000 - (OscBufferLength - window));
        QVERIFY(DrawnAt(*f.page.plot, {spike, 5.0}, OSC::channelColours[1]));
        QVERIFY(DrawnAt(*f.page.plot, {spike, 3.0}, OSC::channelColours[1])); // the stroke up to it
        QVERIFY(!DrawnAt(*f.page.plot, {spike / 2, 3.0}, OSC::channelColours[1], 3));
    }

    // The readouts are worked out only while the table is on screen: a hidden page's table keeps
    // its cells, and has the newest as soon as the page is shown again.
    void readoutsWaitWhileHidden()
    {
        Osc f;
        f.start({0});
        ReadoutTable &table = *f.page.tools->table;
        QTest::mouseClick(table.button, Qt::LeftButton);
        QCOMPARE(table.button->text(), QStringLiteral("隐藏测量"));
        // Its header texts arrive as it is first shown, and its height is measured with them.
        QCOMPARE(table.horizontalHeader()->height(), table.horizontalHeader()->sizeHint().height());
        QVERIFY(table.horizontalHeaderItem(0) && !table.horizontalHeaderItem(0)->text().isEmpty());
        QVERIFY(table.visualRect(table.model()->index(table.rowCount() - 1, 0)).bottom() < table.viewport()->height());
        f.stream(QVector<int>(1000, 10000));
        QTRY_COMPARE(table.texts().value(0).value(2), QStringLiteral("1.0000V")); // the maximum
        f.page.hide();
        f.stream(QVector<int>(1000, 20000));
        QTest::qWait(2 * ReadoutTable::RefreshInterval);
        QCOMPARE(table.texts().value(0).value(2), QStringLiteral("1.0000V"));
        f.page.show();
        QCOMPARE(table.texts().value(0).value(2), QStringLiteral("2.0000V"));
        QTest::mouseClick(table.button, Qt::LeftButton);
        QVERIFY(table.isHidden());
    }

    // Reports of a start that timed out (its late "!M", its data, the "!M" of the stop sent after
    // it) never reach the next start: the page takes nothing until the "!V" of the version
    // request that follows the stop, and its button waits until then.
    void staleReportsAreDropped()
    {
        Osc f;
        f.tick({0, 1});
        f.page.OpenADC();
        f.device.receive(DataLine(4), Samples({1, 2})); // before a confirmation that never comes
        f.page.DealData(Report::overTime());
        QCOMPARE(f.device.lines().mid(f.device.lines().size() - 2),
                 (QList<QByteArray>{"?M OSC CHANNEL CLOSE \r\n", "?V \r\n"}));
        f.device.receive("!M \r\n");
        f.device.receive(DataLine(4), Samples({3, 4}));
        f.device.receive("!M \r\n");
        QCOMPARE(f.page.button1->text(), QStringLiteral("开始"));
        QVERIFY(!f.page.button1->isEnabled());
        QCOMPARE(f.link.flag(step_osc).load(), 1);
        f.device.receive("!V BOOT1.0 APP1.2 \r\n");
        QVERIFY(f.page.button1->isEnabled());
        QCOMPARE(f.link.flag(step_osc).load(), 0);
        QVERIFY(!f.page.time_paint->isActive());
        f.start({2});
        f.stream({30000});
        QCOMPARE(f.page.my_list[2].size(), 1);
        QCOMPARE(f.page.my_list[0].size(), 0);
        QCOMPARE(f.page.my_list[1].size(), 0);
    }

    // A start the adapter refuses or leaves unanswered is told to stop, and the cursor, the
    // CSV and the marker keep to the capture on screen, not to the channels of that start.
    void failedStartKeepsToTheCaptureShown_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: no reply, the link's time-out
        QTest::newRow("refused") << QByteArray("!M PARAM_ERROR \r\n");
        QTest::newRow("timed out") << QByteArray();
    }
    void failedStartKeepsToTheCaptureShown()
    {
        QFETCH(QByteArray, reply);
        Osc f;
        QTemporaryDir dir;
        f.start({0});
        f.stream({6002, 6002, 6002});
        f.page.OpenADC();
        f.device.receive("!M \r\n");
        f.page.ShowCursor();
        f.page.plot->replotNow();
        f.page.mouseMoved1(f.page.plot->toScene({0.001, 0.6}));
        QVERIFY(f.page.markers[0].isVisible());

        f.tick({0, 3});
        f.page.OpenADC();
        if (reply.isEmpty())
            f.page.DealData(Report::overTime());
        else
            f.device.receive(reply);
        QCOMPARE(f.device.lines().mid(f.device.lines().size() - 2),
                 (QList<QByteArray>{"?M OSC CHANNEL CLOSE \r\n", "?V \r\n"}));
        f.device.receive("!V BOOT1.0 APP1.2 \r\n");
        QCOMPARE(f.link.flag(step_osc).load(), 0);
        QVERIFY(!f.page.markers[0].isVisible()); // no marker left from before the start
        QCOMPARE(f.page.button3->text(), QStringLiteral("显示光标"));

        f.page.time_box->setCurrentText(QStringLiteral("5s"));
        f.page.ShowCursor();
        f.page.plot->replotNow();
        f.page.mouseMoved1(f.page.plot->toScene({0.001, 2.1}));
        QVERIFY(f.page.markers[0].isVisible());
        QVERIFY(!f.page.markers[3].isVisible());
        QCOMPARE(f.page.curves[0].valueAt(1), 0.6002);

        f.prompts.file_names.enqueue(dir.filePath("capture"));
        ExportOscCsv(f.page, ExportRange::Visible);
        QFile file(dir.filePath("capture.csv")); // the suffix typed for the user
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("time_s,channel0_V\r\n0.000000,0.6002\r\n0.001000,0.6002\r\n"
                                            "0.002000,0.6002\r\n"));
    }

    void errorAndDeviceClose()
    {
        Osc f;
        f.start({0});
        f.device.receive("!M BUSY \r\n");
        QCOMPARE(f.prompts.texts(), QStringList{"硬件忙"});
        QVERIFY(!f.page.time_paint->isActive());
        // A version request that is never answered ends the wait with the link's time-out.
        QCOMPARE(f.lastLine(), QByteArray("?V \r\n"));
        f.page.DealData(Report::overTime());
        QCOMPARE(f.link.flag(step_osc).load(), 0);
        QVERIFY(f.page.button1->isEnabled());

        f.start({0});
        f.page.CloseRunning(); // the main window closing the device
        QCOMPARE(f.lastLine(), QByteArray("?M OSC CHANNEL CLOSE \r\n"));
        f.page.CloseSet();
        f.page.init_states();
        QVERIFY(!f.page.time_paint->isActive());
        QCOMPARE(f.page.button1->text(), QStringLiteral("开始"));
        QVERIFY(!f.page.button1->isEnabled());
    }

    void exportCsv()
    {
        Osc f;
        QTemporaryDir dir;
        f.start({0, 2});
        f.stream({10000, 20000, 12345, 65535});
        f.prompts.file_names.enqueue(dir.filePath("capture.csv"));
        ExportOscCsv(f.page, ExportRange::Visible);
        QFile file(dir.filePath("capture.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("time_s,channel0_V,channel2_V\r\n0.000000,1.0000,2.0000\r\n"
                                            "0.001000,1.2345,6.5535\r\n"));

        f.prompts.file_names.enqueue(dir.filePath("missing/capture.csv"));
        ExportOscCsv(f.page, ExportRange::Visible);
        QVERIFY(f.prompts.texts().last().startsWith("文件保存失败"));
    }
};

QTEST_MAIN(TestOsc)
#include "tst_osc.moc"
