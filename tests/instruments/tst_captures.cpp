// Captures saved and opened again: on the simulated adapter a saved capture of each stream page
// opened in a window that is not connected gives the same export bytes as the live one; files
// of other tools open (a VCD of a logic analyser program, CSV files with a time column); a
// malformed file is refused with its line; the export ranges and the question before a large
// export.

#include "instruments/captureactions.h"
#include "instruments/capturefile.h"
#include "instruments/logic.h"
#include "instruments/osc.h"
#include "instruments/visensor.h"
#include "pagefixture.h"
#include "sim/simlogic.h"
#include "simsession.h"

#include <QAction>
#include <qcustomplot.h>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace std::chrono_literals;

// Tests for saving and reopening captures on the oscilloscope, logic and power pages. The
// file-level helpers drive a plot's context-menu entries the way a user would: `Choose` queues the
// answer for the file dialog, `Said` collects what was shown or asked, and `Read` returns a file's
// bytes for comparison. Some tests go through a whole simulated session: capture, export, save,
// then reopen in a fresh unconnected window. Others call the `Read*Capture` parsers directly with
// in-memory text. The rest use a `PageFixture` that feeds raw device replies to a single page.
constexpr ModuleHandle step_logic{"logic"};

namespace {
// Chooses an entry of a plot's context menu, as the user does.
void Choose(Plot *plot, const char *entry, PromptRecorder &prompts, const QString &file)
{
    // The file name is queued before the action fires, so the save or open dialog the action
    // raises finds its answer already waiting.
    prompts.file_names.enqueue(file);
    // Entries are matched by their exact menu text, so a renamed entry ends up at the failure
    // below instead of silently doing nothing.
    for (QAction *action : plot->widget()->actions()) {
        if (action->text() == QString::fromUtf8(entry)) {
            action->trigger();
            return;
        }
    }
    // Reached only when no action has that text; the entry's text is the failure message.
    QFAIL(entry);
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so comparing against it fails the check instead
    // of crashing the run.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the user was told or asked (the file dialogs left out).
QStringList Said(const PromptRecorder &prompts)
{
    QStringList said;
    for (const PromptRecorder::Shown &shown : prompts.shown) {
        // File-dialog records are skipped, so each check covers only what was told or asked of the
        // user.
        if (shown.kind == QLatin1String("message") || shown.kind == QLatin1String("question"))
            said << shown.text;
    }
    return said;
}

void Toggle(QPushButton *button, const char *reads)
{
    button->click();
    // Waiting for the label to change shows that the page has acted on the click before the test
    // moves on.
    QTRY_COMPARE(button->text(), QString::fromUtf8(reads));
}

// A VCD as a logic analyser program writes it: header sections of its own, two scopes, the
// same signal in both, a vector, identifiers of two characters, times in ns, values on the
// time's line, x levels, a 1-bit value written as a vector.
const QByteArray ForeignVcd = "$date Wed Dec 16 2026 $end\n"
                              "$version analyser 1.0 $end\n"
                              "$comment\n  Acquisition with 3/8 channels at 1 MHz\n$end\n"
                              "$timescale 1 ns $end\n"
                              "$scope module top $end\n"
                              "$var wire 1 ! D0 $end\n"
                              "$var wire 1 \" D1 $end\n"
                              "$scope module bus $end\n"
                              "$var wire 4 ab nibble [3:0] $end\n"
                              "$var wire 1 %x CLK $end\n"
                              "$var wire 1 ! D0 $end\n"
                              "$upscope $end\n"
                              "$upscope $end\n"
                              "$enddefinitions $end\n"
                              "#0\n"
                              "$dumpvars\n1!\n0\"\nb0000 ab\nx%x\n$end\n"
                              "#2000 0! 1\"\n"
                              "#3000\nb1 %x\nb0101 ab\n"
                              "#4000000\n";
} // namespace

class TestCaptures : public QObject
{
    Q_OBJECT
private slots:
    // Live capture on the simulator, saved; a new window without an adapter opens the file and
    // exports the same bytes as the live page did.
    void savedCaptureOpensUnconnectedWithTheSameExports()
    {
        SimSession run;
        run.connect();
        OSC *osc = run.window->page<OSC>();
        osc->channel_boxes[0]->setChecked(true);
        osc->channel_boxes[3]->setChecked(true);
        // Starts the sweep; the second toggle below stops it once the ring has filled.
        Toggle(osc->button1, "停止");
        run.clock.advance(300ms);
        // Channel 3 is one of the two channels enabled above, so its ring is the one that must
        // fill during the 300 ms advanced.
        QTRY_VERIFY(osc->my_list[3].size() >= 250);
        Toggle(osc->button1, "开始");
        QTest::keyClick(osc->time_box, Qt::Key_Up); // 10 s
        LOGIC *logic = run.window->page<LOGIC>();
        // Square waves on inputs 0 and 2 match the two logic channels enabled next, so the traces
        // have edges to export.
        SimLogic &pen = *run.sim.adapter().function<SimLogic>();
        pen.inputs[0] = pen.square(0);
        pen.inputs[2] = pen.square(2);
        logic->channel_boxes[0]->setChecked(true);
        logic->channel_boxes[2]->setChecked(true);
        Toggle(logic->button1, "停止");
        run.clock.advance(40ms);
        QTRY_VERIFY(logic->traces[0].size() > 20);
        Toggle(logic->button1, "开始");
        VIsensor *vi = run.window->page<VIsensor>();
        Toggle(vi->right_button1, "停止");
        run.clock.advance(200ms);
        QTRY_VERIFY(vi->voltage_data.size() >= 150);
        Toggle(vi->right_button1, "开始");

        const QString dir = run.dir.path();
        // Called once for the live pages and once for the reopened pages, so each export has a
        // live and an opened copy under the same base name.
        const auto exportAll = [&](const char *tag) {
            Choose(osc->plot, "导出CSV(全部)", run.prompts, dir + "/adc_all_" + tag + ".csv");
            Choose(osc->plot, "导出CSV(可见窗口)", run.prompts, dir + "/adc_window_" + tag + ".csv");
            Choose(logic->plot, "导出VCD(全部)", run.prompts, dir + "/logic_" + tag + ".vcd");
            Choose(vi->plot2, "导出CSV(全部)", run.prompts, dir + "/power_" + tag + ".csv");
        };
        exportAll("live");
        // The name is given without an extension; the pages add .csv or .vcd themselves, as the
        // reads below show.
        Choose(osc->plot, "保存采集", run.prompts, dir + "/adc");
        Choose(logic->plot, "保存采集", run.prompts, dir + "/logic");
        Choose(vi->plot1, "保存采集", run.prompts, dir + "/power");
        // The header records the enabled channels as a bit mask: channels 0 and 3 give 0b1001 = 9.
        // The time length recorded is the 10 s chosen above.
        QVERIFY(Read(dir + "/adc.csv").startsWith("# tavrik adc capture\r\n# channels=9\r\n# time_length=10\r\n"));
        // Logic channels 0 and 2 give 0b101 = 5.
        QVERIFY(Read(dir + "/logic.vcd").startsWith("$comment tavrik logic capture channels=5 $end\n"));
        QCOMPARE(Said(run.prompts), QStringList());

        // Answers Yes to whatever question closing the window asks, so the close goes through.
        run.prompts.default_answer = QMessageBox::Yes;
        QVERIFY(run.window->close());
        // The new window is built on the same bus after the session was connected, yet its start
        // button is disabled as shown below.
        run.window = std::make_unique<Tavrik>(&run.bus);
        run.prompts.clear();
        osc = run.window->page<OSC>();
        logic = run.window->page<LOGIC>();
        vi = run.window->page<VIsensor>();
        QVERIFY(!osc->button1->isEnabled()); // not connected
        // Moves the time box off 10 s, so the later check proves that opening the file restored
        // the time length it carries.
        QTest::keyClick(osc->time_box, Qt::Key_Down);
        Choose(osc->plot, "打开采集", run.prompts, dir + "/adc.csv");
        Choose(logic->plot, "打开采集", run.prompts, dir + "/logic.vcd");
        Choose(vi->plot1, "打开采集", run.prompts, dir + "/power.csv");
        QCOMPARE(osc->time_box->currentText(), QStringLiteral("10s"));
        exportAll("opened");
        QCOMPARE(Said(run.prompts), QStringList());
        for (const char *file : {"adc_all_%1.csv", "adc_window_%1.csv", "logic_%1.vcd", "power_%1.csv"}) {
            const QByteArray live = Read(dir + '/' + QString::fromLatin1(file).arg("live"));
            // A near-empty export would make the comparison trivial, so each live file must have
            // more than 20 lines.
            QVERIFY2(live.count('\n') > 20, file);
            QCOMPARE(Read(dir + '/' + QString::fromLatin1(file).arg("opened")), live);
        }
    }

    void aForeignVcdOpens()
    {
        LogicCapture capture;
        CaptureError error;
        // The parser accepts the foreign header sections, the nested scopes and the identifier
        // shared by both scopes.
        QVERIFY(ReadLogicCapture(ForeignVcd, &capture, &error));
        QCOMPARE(capture.mask, 0b111); // D0, D1, CLK; the nibble is not shown
        // D0 starts at 1 and D1 at 0; CLK starts as x, which is noted and taken as 0.
        QCOMPARE(capture.first, (std::array<int, LogicChannels>{1, 0, 0}));
        using Changes = std::vector<std::pair<qint64, int>>;
        // Times in 1 ns units are turned into µs: #2000 becomes 2.
        QCOMPARE(capture.changes[0], (Changes{{2, 0}}));
        QCOMPARE(capture.changes[1], (Changes{{2, 1}}));
        // The CLK value written as the vector b1 at #3000 counts as a single-bit rise at 3 µs.
        QCOMPARE(capture.changes[2], (Changes{{3, 1}}));
        // The last stamp, #4000000 ns, sets the capture's end at 4000 µs.
        QCOMPARE(capture.end, qint64(4000));
        QCOMPARE(capture.notes, (QStringList{"多位信号无法显示，已忽略: nibble", "x和z电平无法显示，已忽略"}));

        // On the page: the traces drawn as the sweep draws them, exported in the pen's own form.
        PageFixture<LOGIC> f(step_logic);
        QTemporaryDir dir;
        QFile file(dir.filePath("foreign.vcd"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(ForeignVcd) > 0);
        file.close();
        Choose(f.page.plot, "打开采集", f.prompts, file.fileName());
        QCOMPARE(f.page.my_logicchannel, 0b111);
        QCOMPARE(f.page.traces[1].size(), 4); // 0 at 0, the edge at 2 µs, 1 at the end
        Choose(f.page.plot, "导出VCD(全部)", f.prompts, dir.filePath("out.vcd"));
        // The export uses the page's own format: 1 µs units, CH names and one-character
        // identifiers, with the foreign names dropped.
        QCOMPARE(Read(dir.filePath("out.vcd")),
                 QByteArray("$timescale 1us $end\n$scope module logic $end\n$var wire 1 ! CH0 $end\n"
                            "$var wire 1 \" CH1 $end\n$var wire 1 # CH2 $end\n$upscope $end\n"
                            "$enddefinitions $end\n#0\n1!\n0\"\n0#\n#2\n0!\n1\"\n#3\n1#\n#4000\n"));
        // The notes gathered while parsing are shown as a single message, joined by a newline.
        QCOMPARE(Said(f.prompts), QStringList{"多位信号无法显示，已忽略: nibble\nx和z电平无法显示，已忽略"});
    }

    void timescales_data()
    {
        QTest::addColumn<QByteArray>("timescale");
        QTest::addColumn<qint64>("count"); // µs of the change at #1500
        // #1500 in 1 µs units is 1500 µs.
        QTest::newRow("1us") << QByteArray("$timescale 1us $end") << qint64(1500);
        // 1500 × 10 ns = 15000 ns = 15 µs.
        QTest::newRow("10 ns") << QByteArray("$timescale 10 ns $end") << qint64(15);
        // 1500 × 100 ps = 0.15 µs, which falls on the first µs, so the change appears as the start
        // level and no change is recorded.
        QTest::newRow("100ps on lines of their own") << QByteArray("$timescale\n  100ps\n$end") << qint64(0);
        QTest::newRow("1 ms") << QByteArray("$timescale 1 ms $end") << qint64(1500000);
        // With no timescale, times count in seconds: #1500 is 1500 s, well past the 5 s that is
        // shown, so the change is dropped with a note.
        QTest::newRow("none: seconds") << QByteArray() << qint64(-1); // beyond the 5 s sweep
    }
    void timescales()
    {
        QFETCH(QByteArray, timescale);
        QFETCH(qint64, count);
        LogicCapture capture;
        CaptureError error;
        QVERIFY(ReadLogicCapture(timescale + "\n$var reg 1 ! a $end\n$enddefinitions $end\n#0 0!\n#1500 1!\n", &capture,
                                 &error));
        if (count < 0) {
            QVERIFY(capture.changes[0].empty());
            QCOMPARE(capture.notes, QStringList{"只显示前5秒"});
        } else if (count == 0) {
            // The rise at 0.15 µs replaces the level at time 0, so channel a starts high.
            QCOMPARE(capture.first[0], 1); // 0.15 µs: the later level at 0
        } else {
            QCOMPARE(capture.changes[0], (std::vector<std::pair<qint64, int>>{{count, 1}}));
        }
    }

    void anEmptyCaptureIsNotSaved()
    {
        PageFixture<LOGIC> f(step_logic);
        Choose(f.page.plot, "保存采集", f.prompts, QStringLiteral("/nowhere.vcd"));
        QCOMPARE(Said(f.prompts), QStringList{"没有可保存的数据"});
    }

    void csvFilesOfOtherToolsOpen_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QVector<double>>("channel0"); // the first values
        QTest::addColumn<int>("samples");
        QTest::addColumn<QStringList>("notes");
        // A quoted header row is recognised as a header, and two value columns fill channels 0 and
        // 1.
        QTest::newRow("header, quoted, 1 ms") << QByteArray("\"Time (s)\",\"CH A\",\"CH B\"\n0,1.5,2\n0.001,1.25,2\n")
                                              << 0b11 << QVector<double>{1.5, 1.25} << 2 << QStringList();
        // channel2_V lands on channel 2, and the unnamed column takes the free channel 0, giving
        // mask 0b101 with 3.0 on channel 0.
        QTest::newRow("named channel columns go to their channel")
            << QByteArray("time_s,channel2_V,other\r\n0.000000,1.0,3.0\r\n") << 0b101 << QVector<double>{3.0} << 1
            << QStringList();
        // The rows lie 10 ms apart, from 0.5 to 0.51, and are resampled at 1 ms into 11 points:
        // the first ten hold 1 and the last is 2.
        QTest::newRow("no header, 10 ms apart: taken again at 1 ms")
            << QByteArray("0.5,1\n0.51,2\n") << 0b1 << QVector<double>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2} << 11
            << QStringList{"已按每秒1000点重新取样"};
        // Five value columns but only four channels, so the fifth column, e, is dropped with a
        // note and the mask is 0b1111.
        QTest::newRow("semicolons, six columns")
            << QByteArray("t;a;b;c;d;e\n0;1;2;3;4;5\n") << 0b1111 << QVector<double>{1} << 1
            << QStringList{"只能显示4个通道，已忽略: e"};
    }
    void csvFilesOfOtherToolsOpen()
    {
        QFETCH(QByteArray, csv);
        QFETCH(int, mask);
        OscCapture capture;
        CaptureError error;
        QVERIFY2(ReadOscCapture(csv, &capture, &error), qPrintable(error.text()));
        QCOMPARE(capture.mask, mask);
        QTEST(QVector<double>(capture.values[0].begin(), capture.values[0].end()), "channel0");
        QTEST(int(capture.values[0].size()), "samples");
        QTEST(capture.notes, "notes");
        // Foreign CSVs have no time_length header line, so the field stays 0.
        QCOMPARE(capture.time_length, 0);
    }

    // The units in a power CSV's header: mV and mA become the page's V and µA.
    void powerCsvUnits()
    {
        ViCapture capture;
        CaptureError error;
        // The units are read from the header: mV is kept as millivolts and mA is scaled to tenths
        // of µA.
        QVERIFY(ReadViCapture("time,U (mV),I (mA)\n0,3300,1.5\n0.001,3301,0.0001\n", &capture, &error));
        QCOMPARE(capture.millivolts, (std::vector<quint16>{3300, 3301}));
        // 1.5 mA = 1500 µA = 15000 tenths; 0.0001 mA = 0.1 µA = 1 tenth.
        QCOMPARE(capture.tenths, (std::vector<quint32>{15000, 1}));
    }

    void malformedFilesAreRefusedWithTheirLine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        const QByteArray head = "$timescale 1us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n";
        QTest::newRow("time not a number")
            << "adc" << QByteArray("time_s,ch\n0.000,1.0\nabc,2.0\n") << "第3行: 时间不是数字";
        QTest::newRow("time going back") << "adc" << QByteArray("# x=1\n0,1\n0.002,1\n0.001,1\n")
                                         << "第4行: 时间比上一行早";
        QTest::newRow("more cells") << "adc" << QByteArray("t,a\n0,1\n0.001,1,2\n") << "第3行: 列数多于第一行";
        QTest::newRow("cell not a number") << "adc" << QByteArray("t,a\n0,1\n0.001,volt\n") << "第3行: 第2列不是数字";
        QTest::newRow("no rows") << "adc" << QByteArray("# only comments\n\n") << "文件中没有数据";
        QTest::newRow("power: one column")
            << "power" << QByteArray("t,v\n0,1\n") << "第1行: 需要时间、电压(V)和电流(uA)三列";
        QTest::newRow("power: negative") << "power" << QByteArray("t,v,i\n0,3.3,10\n0.001,-1,10\n")
                                         << "第3行: 超出测量范围";
        // 1e300 cannot be stored in the sensor's 24-bit current field, so it is refused as out of
        // range.
        QTest::newRow("power: beyond the sensor's 24 bits") << "power" << QByteArray("t,v,i\n0,3.3,1e300\n")
                                                            << "第2行: 超出测量范围";
        QTest::newRow("vcd: $var without $end")
            << "logic" << QByteArray("$timescale 1us $end\n$var wire 1 ! a\n") << "第2行: 缺少$end";
        QTest::newRow("vcd: unknown timescale")
            << "logic" << QByteArray("$timescale 3 us $end\n") << "第1行: 无法识别的时间单位";
        QTest::newRow("vcd: value before the definitions end")
            << "logic" << QByteArray("$var wire 1 ! a $end\n#0\n") << "第2行: 定义部分出现了数值";
        QTest::newRow("vcd: no $enddefinitions")
            << "logic" << QByteArray("$var wire 1 ! a $end\n") << "第1行: 缺少$enddefinitions";
        QTest::newRow("vcd: unknown identifier") << "logic" << head + "#0\n1?\n"
                                                 << "第5行: 未定义的信号标识";
        QTest::newRow("vcd: time not a number") << "logic" << head + "#0\n1!\n#x5\n"
                                                << "第6行: 时间不是数字";
        QTest::newRow("vcd: time going back") << "logic" << head + "#10\n1!\n#5\n"
                                              << "第6行: 时间比前面的早";
        QTest::newRow("vcd: level 2") << "logic" << head + "#0\n2!\n"
                                      << "第5行: 无法识别的电平";
        QTest::newRow("vcd: only vectors")
            << "logic" << QByteArray("$var wire 8 ! a $end\n$enddefinitions $end\n") << "文件中没有可显示的单位信号";
    }
    void malformedFilesAreRefusedWithTheirLine()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, file);
        CaptureError error;
        OscCapture osc;
        ViCapture vi;
        LogicCapture logic;
        // The kind column picks the parser, and all three share one error object whose text is
        // compared.
        const bool read = kind == "adc"     ? ReadOscCapture(file, &osc, &error)
                          : kind == "power" ? ReadViCapture(file, &vi, &error)
                                            : ReadLogicCapture(file, &logic, &error);
        QVERIFY(!read);
        QTEST(error.text(), "error");
    }

    // On the page: the refusal is shown, the capture on screen stays.
    void aRefusedFileLeavesThePageAsItWas()
    {
        PageFixture<LOGIC> f(step_logic);
        QTemporaryDir dir;
        QFile file(dir.filePath("bad.vcd"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(ForeignVcd + "#5\n") > 0);
        file.close();
        Choose(f.page.plot, "打开采集", f.prompts, file.fileName());
        QCOMPARE(Said(f.prompts).last(), QStringLiteral("无法打开文件, 第29行: 时间比前面的早"));
        // The mask is still 0, so nothing from the refused file reached the page.
        QCOMPARE(f.page.my_logicchannel, 0);
    }

    // The visible window and the range between the A/B points, moved to start at 0.
    void logicExportRanges()
    {
        PageFixture<LOGIC> f(step_logic);
        QTemporaryDir dir;
        f.page.channel_boxes[1]->setChecked(true);
        // Opening the channel and the replies received next stand in for a device, so the page has
        // stamped samples to draw.
        f.page.OpenLOGIC();
        f.device.receive("!M \r\n");
        // Stamps 0, 1000, 3000, 6000 µs: channel 1 high from 1000 to 3000 and from 6000.
        f.device.receive("?D 0 c \r\n", QByteArray::fromHex("000000"
                                                            "03e802"
                                                            "0bb800"
                                                            "177002"));
        f.page.PaintData();
        f.page.resize(800, 500);
        f.page.show();
        // The window covers 2 to 7 ms. Shifted to start at 0, channel 1 is high at 0, falls at
        // #1000 (3 ms) and rises at #4000 (6 ms).
        f.page.plot->setRanges(0.002, 0.007, 0, 8);
        Choose(f.page.plot, "导出VCD(可见窗口)", f.prompts, dir.filePath("visible.vcd"));
        const QByteArray head = "$timescale 1us $end\n$scope module logic $end\n$var wire 1 \" CH1 $end\n"
                                "$upscope $end\n$enddefinitions $end\n";
        QCOMPARE(Read(dir.filePath("visible.vcd")), head + "#0\n1\"\n#1000\n0\"\n#4000\n1\"\n");

        // Before any A/B points are set, the entry only tells the user to mark them, so no file is
        // written.
        Choose(f.page.plot, "导出VCD(标记之间)", f.prompts, dir.filePath("none.vcd"));
        QCOMPARE(Said(f.prompts).last(), QStringLiteral("请先用\"测量相对值\"标出A点和B点"));
        f.prompts.file_names.clear(); // no file was asked for
        f.page.plot->setRanges(0, 0.007, 0, 8);
        f.page.plot->replotNow();
        // Measuring mode makes the next two left clicks set points A and B.
        f.page.MeasureValue();
        for (double x : {0.0005, 0.0031})
            f.page.mouseClicked(Qt::LeftButton, f.page.plot->toScene({x, 1.2}));
        Choose(f.page.plot, "导出VCD(标记之间)", f.prompts, dir.filePath("marked.vcd"));
        QCOMPARE(Read(dir.filePath("marked.vcd")), head + "#0\n0\"\n#1000\n1\"\n#3000\n0\"\n");
    }

    // An export above the threshold is written only when the user agrees to its size.
    void aLargeExportAsksFirst()
    {
        PromptRecorder prompts;
        OSC page;
        QTemporaryDir dir;
        // Setting the mask 0b1111 and filling all four rings to the buffer length makes the export
        // of everything large enough to cross the threshold.
        page.my_channel = 0b1111;
        for (int i = 0; i < OscBufferLength; ++i) {
            for (SampleRing &ring : page.my_list)
                ring.append(i % 65536 / 10000.0);
        }
        // Answering No to the size question must leave no file behind.
        prompts.answers.enqueue(QMessageBox::No);
        Choose(page.plot, "导出CSV(全部)", prompts, dir.filePath("all.csv"));
        // 2330052 bytes is about 2.2 MB, the size given in the question.
        QCOMPARE(Said(prompts), QStringList{"导出的文件约有2.2MB，是否继续?"});
        QVERIFY(!QFile::exists(dir.filePath("all.csv")));
        // The first dialog's file name was used, but it is cleared anyway so the next Choose
        // queues the only answer.
        prompts.file_names.clear();
        prompts.answers.enqueue(QMessageBox::Yes);
        Choose(page.plot, "导出CSV(全部)", prompts, dir.filePath("all.csv"));
        QCOMPARE(QFileInfo(dir.filePath("all.csv")).size(), 2330052);
        // The window of 20 s is below the threshold: no question.
        prompts.clear();
        Choose(page.plot, "导出CSV(可见窗口)", prompts, dir.filePath("window.csv"));
        QCOMPARE(Said(prompts), QStringList());
        QVERIFY(QFile::exists(dir.filePath("window.csv")));
    }
};

// Builds a test executable that runs every private slot of TestCaptures, with each data function
// feeding its matching test.
QTEST_MAIN(TestCaptures)
#include "tst_captures.moc"
