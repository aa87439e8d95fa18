// The power monitor on a fake adapter: commands and states, read-outs and energy, the queue of
// an earlier run, the watch list with its window and log, the cursor and the measurement at the
// window's edges, and the spreadsheet export read back by independent readers.

#include "instruments/mycheckbox.h"
#include "instruments/mylineedit.h"
#include "instruments/visensor.h"
#include "drawnpixels.h"
#include "pagefixture.h"
#include "scenario.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

// The link module this file talks to.
constexpr ModuleHandle step_visensor{"visensor"};

namespace {
QByteArray Records(int n, quint16 mv, quint32 tenths)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i) {
        bytes += char(mv >> 8), bytes += char(mv & 0xFF);
        bytes += char(tenths >> 16), bytes += char((tenths >> 8) & 0xFF), bytes += char(tenths & 0xFF);
    }
    return bytes;
}

struct Monitor : PageFixture<VIsensor> {
    Workdir dir; // the log folder lands here
    Monitor() : PageFixture(step_visensor) {}

    void start()
    {
        page.right_button1->click();
        device.receive("!M \r\n");
    }
    void stop()
    {
        page.right_button1->click();
        device.receive("!M \r\n");
    }
    // n records in reports of ten, then one paint pass.
    void stream(int n, quint16 mv, quint32 tenths)
    {
        for (int at = 0; at < n; at += 10) {
            const int k = qMin(10, n - at);
            device.receive("?D 0 " + QByteArray::number(5 * k, 16) + " \r\n", Records(k, mv, tenths));
        }
        page.PaintData();
    }
    // Fills the buffers directly, as a long run would.
    void fill(int n, quint16 (*mv)(int), quint32 (*tenths)(int))
    {
        for (int i = 0; i < n; ++i) {
            page.voltage_data.append(mv(i));
            page.current_data.append(tenths(i));
        }
    }
    void watch(int slot, const QString &value)
    {
        page.powershow->line_edits[size_t(slot)]->setText(value);
        page.powershow->check_boxes[size_t(slot)]->click();
    }
    QStringList column(int c) const
    {
        QStringList cells;
        const QTableWidget *table = page.powershow->table;
        for (int r = 0; r < page.powershow->itemcount; ++r)
            cells << table->item(r, c)->text();
        return cells;
    }
    QStringList logLines() const
    {
        QFile file(page.log.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// Every cell of a workbook as an independent reader sees it: one line per sheet with its name
// and row count, then one line per row, cells separated by tabs.
QStringList ReadBack(const QString &path)
{
    const char *script = R"(
import sys
path = sys.argv[1]
out = []
if path.endswith('.xlsx'):
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True)
    for ws in book.worksheets:
        rows = list(ws.iter_rows(values_only=True))
        out.append('%s\t%d' % (ws.title, len(rows)))
        out.extend('\t'.join(repr(v) if isinstance(v, float) else str(v) for v in r) for r in rows)
else:
    import xlrd
    book = xlrd.open_workbook(path)
    for ws in book.sheets():
        out.append('%s\t%d' % (ws.name, ws.nrows))
        for r in range(ws.nrows):
            out.append('\t'.join(repr(v) if isinstance(v, float) else str(v) for v in ws.row_values(r)))
sys.stdout.write('\n'.join(out) + '\n')
)";
    // The system's interpreter, which has the distribution's readers.
    const QString interpreter = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    QProcess python;
    python.start(interpreter, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

quint16 HalfVolt(int i)
{
    return i < 60000 ? 500 : 503;
}
quint32 HalfLoad(int i)
{
    return i < 60000 ? 15000 : 1000;
}
} // namespace

class TestViSensor : public QObject
{
    Q_OBJECT
private slots:
    void startCalibrateStop()
    {
        Monitor f;
        QSignalSpy status(&f.page, &ModulePage::signal);
        QVERIFY(!f.page.adjust_button->isEnabled());
        f.page.right_button1->click();
        QCOMPARE(f.lastLine(), QByteArray("?M SENSOR SAMPRD1000 \r\n"));
        QCOMPARE(f.link.flag(step_visensor).load(), 1);
        f.device.receive("!M \r\n");
        QCOMPARE(f.page.right_button1->text(), QStringLiteral("停止"));
        QVERIFY(f.page.adjust_button->isEnabled());
        QVERIFY(!f.page.cursor_button->isEnabled());
        QVERIFY(!f.page.measure_button->isEnabled());
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("功耗模式模块已打开"));
        QCOMPARE(f.page.powershow->energy_edit->text(), QStringLiteral("0"));
        QVERIFY(f.page.time_paint->isActive());
        QVERIFY(f.page.time_paint->interval() >= 20); // a bounded rate, never an idle spin
        QCOMPARE(f.page.time_average->interval(), 500);

        f.page.adjust_button->click();
        QCOMPARE(f.lastLine(), QByteArray("?C \r\n"));
        f.device.receive("!C \r\n"); // ignored
        QCOMPARE(f.page.right_button1->text(), QStringLiteral("停止"));

        f.page.right_button1->click();
        QCOMPARE(f.lastLine(), QByteArray("?M SENSOR SAMPRD1 CLOSE \r\n"));
        f.stream(10, 3300, 100); // still drawn while closing
        f.device.receive("!M \r\n");
        QCOMPARE(f.page.right_button1->text(), QStringLiteral("开始"));
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("功耗模式模块已关闭"));
        QCOMPARE(f.link.flag(step_visensor).load(), 0);
        QVERIFY(!f.page.time_paint->isActive() && !f.page.time_average->isActive());
        QVERIFY(f.page.measure_button->isEnabled() && f.page.cursor_button->isEnabled());
        QCOMPARE(f.page.voltage_data.size(), 10);
        QVERIFY(f.prompts.shown.isEmpty());

        // A keyword in the calibration reply stops the page, and the adapter is told to stop.
        f.start();
        f.page.adjust_button->click();
        f.device.receive("!C BUSY \r\n");
        QCOMPARE(f.page.right_button1->text(), QStringLiteral("开始"));
        QCOMPARE(f.device.lines().mid(f.device.lines().size() - 2),
                 (QList<QByteArray>{"?M SENSOR SAMPRD1 CLOSE \r\n", "?V \r\n"}));
        f.stream(10, 3300, 100); // sampled before the stop: nobody's
        f.device.receive("!M \r\n");
        QVERIFY(!f.page.right_button1->isEnabled());
        f.device.receive("!V BOOT1.0 APP1.2 \r\n");
        QVERIFY(f.page.right_button1->isEnabled());
        QCOMPARE(f.link.flag(step_visensor).load(), 0);
        QVERIFY(f.page.voltage_data.isEmpty());
        QCOMPARE(f.prompts.shown.size(), 1);
    }

    void averagesAndEnergy()
    {
        Monitor f;
        f.start();
        f.page.ShowAverage(); // before the first sample: nothing shown
        QCOMPARE(f.page.powershow->power_edit->text(), QStringLiteral("0"));
        QCOMPARE(f.page.plot1->label(), QString());
        f.stream(1000, 0x0CE4, 0x003039);
        QVERIFY(qAbs(f.page.totalpower - 4073.85) < 1e-6);
        f.page.ShowAverage();
        QCOMPARE(f.page.plot2->label(), AverageSpan(QStringLiteral("1.23mA")));
        QCOMPARE(f.page.plot1->label(), AverageSpan(QStringLiteral("3.30V")));
        QCOMPARE(f.page.powershow->power_edit->text(), QStringLiteral("4.074mW"));
        QCOMPARE(f.page.powershow->energy_edit->text(), QStringLiteral("1.132uWh"));
        QCOMPARE(f.page.powershow->time_edit->text(), QStringLiteral("0时 0分 0秒"));
        // The mean is of the newest second only.
        f.stream(600, 5000, 0);
        f.page.ShowAverage();
        QCOMPARE(f.page.plot1->label(), AverageSpan(QStringLiteral("4.32V")));
        QCOMPARE(f.page.plot2->label(), AverageSpan(QStringLiteral("493.8uA")));
    }

    void anEarlierRunsReportsNeverReachTheNextRun()
    {
        Monitor f;
        f.page.right_button1->click();
        f.stream(10, 3300, 10000); // before the start is confirmed: queued, not drawn
        f.page.DealData(Report::overTime());
        QCOMPARE(f.page.right_button1->text(), QStringLiteral("开始"));
        f.device.receive("!V BOOT1.0 APP1.2 \r\n");
        f.start();
        f.stream(10, 1000, 1000);
        QCOMPARE(f.page.voltage_data.size(), 10);
        QCOMPARE(f.page.voltage_data.at(0), 1.0);
        QVERIFY(qAbs(f.page.totalpower - 10 * 1.0 * 100 / 1000) < 1e-12);
    }

    void watchSlots()
    {
        Monitor f;
        CurrentAnalyze &dialog = *f.page.powershow;
        f.watch(0, QString());
        QVERIFY(!dialog.check_boxes[0]->isChecked());
        f.watch(0, QStringLiteral("100"));
        QVERIFY(dialog.check_boxes[0]->isChecked());
        QVERIFY(!dialog.line_edits[0]->isEnabled());
        for (const char *same : {"100.0", "100.00"}) {
            f.watch(3, QString::fromUtf8(same));
            QVERIFY(!dialog.check_boxes[3]->isChecked());
            QVERIFY(dialog.line_edits[3]->isEnabled());
        }
        QCOMPARE(f.prompts.texts(),
                 (QStringList{QStringLiteral("监视列表中已存在"), QStringLiteral("监视列表中已存在")}));
        QCOMPARE(f.prompts.shown.first().icon, QMessageBox::Information);
        f.page.powershow->check_boxes[0]->click(); // unchecked: the value stays, the slot is free
        QCOMPARE(f.page.current_list[0], std::optional<double>(100.0));
        QVERIFY(!f.page.checks[0]);
        f.watch(3, QStringLiteral("100.0"));
        QVERIFY(dialog.check_boxes[3]->isChecked());
        QVERIFY(f.page.checks[3]);

        // The field takes at most two decimals and no exponent.
        QLineEdit &edit = *dialog.line_edits[5];
        edit.clear();
        QTest::keyClicks(&edit, QStringLiteral("-12.345e1"));
        QCOMPARE(edit.text(), QStringLiteral("-12.34"));
    }

    void watchEvaluationAlarmsAndLog()
    {
        Monitor f;
        f.watch(0, QStringLiteral("100"));
        f.start();
        f.stream(1000, 3300, 800); // 80 µA
        QCOMPARE(f.column(2), QStringList{QStringLiteral("↓")});
        f.stream(400, 3300, 1200); // the mean passes 100 µA after 500 records at 120 µA
        QCOMPARE(f.column(2), QStringList{QStringLiteral("↓")});
        f.stream(100, 3300, 1200);
        f.stream(600, 3300, 1200); // above: nothing more
        QCOMPARE(f.column(1), (QStringList{QStringLiteral("100.0"), QStringLiteral("100.0")}));
        QCOMPARE(f.column(2), (QStringList{QStringLiteral("↓"), QStringLiteral("↑")}));

        // Unchecked and checked again, the value keeps its state: no new alarm.
        f.page.powershow->check_boxes[0]->click();
        f.page.powershow->check_boxes[0]->click();
        f.stream(10, 3300, 1200);
        QCOMPARE(f.page.powershow->itemcount, 2);

        const QStringList lines = f.logLines();
        QCOMPARE(lines.size(), 2);
        const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  电流监视值: 100\\.0uA  ([↑↓])$"));
        QCOMPARE(form.match(lines[0]).captured(1), QStringLiteral("↓"));
        QCOMPARE(form.match(lines[1]).captured(1), QStringLiteral("↑"));
        QCOMPARE(lines[0].left(23), f.column(0).first());
        QVERIFY(QFileInfo(f.page.log.fileName()).absolutePath() == QDir(f.dir.path()).absoluteFilePath("logging"));

        // A new start: a new log, an empty table, states from 0 again.
        f.stop();
        QTest::qWait(1100); // the log is named by the second of the start
        f.start();
        QCOMPARE(f.page.powershow->itemcount, 0);
        f.stream(10, 3300, 1200);
        QCOMPARE(f.column(2), QStringList{QStringLiteral("↑")});
        QCOMPARE(f.logLines().size(), 1);
        QCOMPARE(QDir(f.dir.filePath("logging")).entryList(QDir::Files).size(), 2);
    }

    void theTableKeepsTheNewest100()
    {
        CurrentAnalyze dialog;
        for (int i = 0; i < 101; ++i)
            dialog.AddCurrentItem(i, QStringLiteral("t%1").arg(i), WatchArrow(i % 2));
        QCOMPARE(dialog.itemcount, 100);
        QCOMPARE(dialog.table->rowCount(), 100);
        QCOMPARE(dialog.table->item(0, 0)->text(), QStringLiteral("t1"));
        QCOMPARE(dialog.table->item(99, 1)->text(), QStringLiteral("100.0"));
        QCOMPARE(dialog.table->item(99, 2)->textAlignment(), int(Qt::AlignCenter));
        dialog.StartWatch();
        QCOMPARE(dialog.itemcount, 0);
        QCOMPARE(dialog.table->rowCount(), 100);
        QVERIFY(dialog.table->item(0, 0) == nullptr);
    }

    // Started from another folder, the log goes to the program's logging folder, never to the
    // working directory.
    void theLogGoesToTheProgramsLoggingFolder()
    {
        Monitor f;
        QTemporaryDir elsewhere;
        QDir::setCurrent(elsewhere.path());
        f.watch(0, QStringLiteral("100"));
        f.start();
        f.stream(1000, 3300, 800);
        QCOMPARE(QFileInfo(f.page.log.fileName()).absolutePath(), QDir(f.dir.path()).absoluteFilePath("logging"));
        QCOMPARE(f.logLines().size(), 1);
        QVERIFY(!QDir(elsewhere.path()).exists(QStringLiteral("logging")));
        QVERIFY(f.prompts.shown.isEmpty());
    }

    void aLogThatCannotBeOpenedIsReportedOnce()
    {
        Monitor f;
        QFile blocker(f.dir.filePath("logging")); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.watch(0, QStringLiteral("100"));
        f.start();
        f.stream(1000, 3300, 800);
        f.stream(1000, 3300, 1200);
        QCOMPARE(f.page.powershow->itemcount, 2); // the alarms still show
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown.first().icon, QMessageBox::Warning);
    }

    void cursorAndMeasurementAtTheWindowsEdges()
    {
        Monitor f;
        f.page.resize(1400, 900);
        f.page.show(); // both plots laid out
        f.fill(ViBufferLength, HalfVolt, HalfLoad);
        f.page.time_box->setCurrentIndex(3); // 120 s: the window is the whole buffer
        QCOMPARE(f.page.time_box->toolTip(), QStringLiteral("120s"));
        // Two points a pixel column at most, whatever the window's length.
        QVERIFY(f.page.curve1.size() <= 2 * (ViBufferLength / f.page.envelope1.block() + 2) + 2);
        QCOMPARE(f.page.curve1.keyAt(f.page.curve1.size() - 1), vi_axis(ViBufferLength - 1));
        f.page.plot1->replotNow();
        f.page.plot2->replotNow();

        f.page.cursor_button->click();
        f.page.mouseMoved1(f.page.plot1->toScene({120.0, 1.0})); // the last sample, not one past it
        QVERIFY(f.page.marker1.isVisible());
        f.page.mouseMoved2(f.page.plot2->toScene({120.0, 1000.0}));
        QVERIFY(f.page.marker2.isVisible() && !f.page.marker1.isVisible());
        f.page.mouseMoved2(QPointF(-5, -5));
        QVERIFY(!f.page.marker2.isVisible());

        f.page.measure_button->click();
        const auto click = [&](Plot *plot, void (VIsensor::*slot)(Qt::MouseButton, const QPointF &), double x) {
            (f.page.*slot)(Qt::LeftButton, plot->toScene({x, plot->ranges().center().y()}));
        };
        click(f.page.plot1, &VIsensor::mouseClicked1, 10.0);
        const QString a1 = QStringLiteral(
            "A点位置：<span style='color: red'>x=10.0s</span>,<span style='color: green'>y=500.0mV</span>");
        QCOMPARE(f.page.plot1->label(), a1);
        QCOMPARE(f.page.mark_curve1.size(), 1);
        click(f.page.plot1, &VIsensor::mouseClicked1, 120.0);
        QCOMPARE(f.page.plot1->label(),
                 a1 + QStringLiteral("  B点位置：<span style='color: red'>x=120.0s</span>,<span style='color: "
                                     "green'>y=503.0mV</span>,                               时间差值：110.0s "
                                     "电压差值：3.0mV"));
        QCOMPARE(f.page.mark_curve1.size(), 2);

        click(f.page.plot2, &VIsensor::mouseClicked2, 10.0);
        click(f.page.plot2, &VIsensor::mouseClicked2, 100.0);
        QCOMPARE(f.page.plot2->label(),
                 QStringLiteral("A点位置：<span style='color: red'>x=10.0s</span>,<span style='color: "
                                "green'>y=1.5mA</span>  B点位置：<span style='color: red'>x=100.0s</span>,<span "
                                "style='color: green'>y=100.0uA</span>,                       时间差值：90.0s "
                                "电流差值：-1.4mA<br>电量：21.944uAh 能量：10.976uWh<br>"
                                // min, max and mean over the 90,001 samples from A to B
                                "电压：最小 500.0mV 最大 503.0mV 平均 501.333mV "
                                "电流：最小 100.0uA 最大 1.5mA 平均 877.8uA "
                                "功率：最小 50.300uW 最大 750.000uW 平均 439.018uW"));

        f.page.measure_button->click(); // off: both labels and marker curves cleared
        QCOMPARE(f.page.plot1->label(), QString());
        QVERIFY(f.page.mark_curve2.isEmpty());

        // A pending A belongs to the old window: a new duration ends the measurement, so the
        // next click is a new A, never a B measured from a sample the new window moved.
        f.page.measure_button->click();
        click(f.page.plot2, &VIsensor::mouseClicked2, 10.0);
        QCOMPARE(f.page.clicked_count2, 1);
        f.page.time_box->setCurrentIndex(2); // 20 s
        QCOMPARE(f.page.clicked_count2, 0);
        QVERIFY(f.page.mark_curve2.isEmpty());
        QCOMPARE(f.page.plot2->label(), QString());
        f.page.plot2->replotNow();
        click(f.page.plot2, &VIsensor::mouseClicked2, 15.0);
        QCOMPARE(f.page.clicked_count2, 1);
        QVERIFY(f.page.plot2->label().startsWith(QStringLiteral("A点位置：")));
        QVERIFY(!f.page.plot2->label().contains(QStringLiteral("电量")));
    }

    // One sample of 5 V among 120,000 of 1 V is drawn in the 120 s view.
    void spikeIsDrawnInTheLongestView()
    {
        Monitor f;
        f.page.resize(1400, 900);
        f.page.show();
        f.fill(
            ViBufferLength, [](int i) { return quint16(i == 100000 ? 5000 : 1000); }, [](int) { return 10000u; });
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(f.page.time_box, Qt::Key_Down); // 120 s: the window is the whole buffer
        QCOMPARE(f.page.windowLength(), ViBufferLength);
        QVERIFY(DrawnAt(*f.page.plot1, {vi_axis(100000), 5.0}, QColor(0, 0, 255)));
        QVERIFY(!DrawnAt(*f.page.plot1, {vi_axis(50000), 5.0}, QColor(0, 0, 255), 3));
    }

    void exportReadBack()
    {
        Monitor f;
        // 130 s of samples: the buffers keep the newest 120 s.
        f.fill(
            130000, [](int i) { return quint16(3000 + i % 700); }, [](int i) { return quint32(i * 37 % 16777216); });
        for (const char *filter : {"*.xls", "*.xlsx"}) {
            const QString name = f.dir.filePath(QStringLiteral("data"));
            f.prompts.file_names.enqueue(name);
            f.prompts.save_filters.enqueue(QString::fromUtf8(filter));
            f.page.SaveData();
            const QString path = name + QString::fromUtf8(filter).mid(1);
            const QStringList lines = ReadBack(path);
            QCOMPARE(lines.size(), 3 + 3 + 2 * 60000);
            QCOMPARE(lines[0], QStringLiteral("sheet0\t60001"));
            QCOMPARE(lines[1], QStringLiteral("电压(V)\t电流(uA)"));
            QCOMPARE(lines[60002], QStringLiteral("sheet1\t60001"));
            QCOMPARE(lines[120004], QStringLiteral("sheet2\t1"));
            QCOMPARE(lines[120005], QStringLiteral("电压(V)\t电流(uA)"));
            for (int k = 0; k < 120000; ++k) {
                const QStringList cells = lines[k + (k < 60000 ? 2 : 4)].split(QLatin1Char('\t'));
                const double v = cells.value(0).toDouble();
                const double i = cells.value(1).toDouble();
                if (qAbs(v - f.page.voltage_data.at(k)) > 1e-12 || qAbs(i - f.page.current_data.at(k)) > 1e-9)
                    QFAIL(qPrintable(QStringLiteral("%1 sample %2: %3").arg(path).arg(k).arg(cells.join(','))));
            }
        }
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"config_ini", "data.xls", "data.xlsx"})); // the settings file keeps the folder
        QVERIFY(f.prompts.shown.size() == 2);                           // the two save dialogs, nothing else
    }

    void saveNamesOverwriteAndFailure()
    {
        Monitor f;
        f.fill(
            10, [](int) { return quint16(3300); }, [](int) { return quint32(10); });
        const QString xls = f.dir.filePath(QStringLiteral("data.xls"));
        // A name that has the suffix keeps it; an existing file is asked about first.
        f.prompts.file_names.enqueue(xls);
        f.page.SaveData();
        QVERIFY(QFile::exists(xls));
        const QDateTime written = QFileInfo(xls).lastModified();
        f.prompts.clear();
        f.prompts.file_names.enqueue(f.dir.filePath(QStringLiteral("data"))); // filter .xls: data.xls again
        f.prompts.answers.enqueue(QMessageBox::No);
        f.page.SaveData();
        QCOMPARE(f.prompts.shown.last().kind, QStringLiteral("question"));
        QVERIFY(f.prompts.shown.last().text.contains(QStringLiteral("data.xls")));
        QCOMPARE(QFileInfo(xls).lastModified(), written);
        // A name ending in .xlsx is an .xlsx whatever the filter.
        f.prompts.file_names.enqueue(f.dir.filePath(QStringLiteral("book.xlsx")));
        f.page.SaveData();
        QCOMPARE(ReadBack(f.dir.filePath(QStringLiteral("book.xlsx"))).value(0), QStringLiteral("sheet0\t11"));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"book.xlsx", "config_ini", "data.xls"}));

        // A folder that cannot be written: the failure is shown and nothing is left.
        const QString locked = f.dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (QFileInfo(locked).isWritable()) // an administrator writes anywhere: take the folder away
            QDir(locked).removeRecursively();
        for (const char *filter : {"*.xls", "*.xlsx"}) {
            f.prompts.clear();
            f.prompts.file_names.enqueue(QDir(locked).filePath(QStringLiteral("data")));
            f.prompts.save_filters.enqueue(QString::fromUtf8(filter));
            f.page.SaveData();
            QCOMPARE(f.prompts.shown.last().icon, QMessageBox::Warning);
            QVERIFY(f.prompts.shown.last().text.startsWith(QStringLiteral("文件保存失败: ")));
        }
        QVERIFY(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QTEST_MAIN(TestViSensor)
#include "tst_visensor.moc"
