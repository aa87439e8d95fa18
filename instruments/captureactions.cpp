/*
 * Adds save, open and export actions to the menus of the ADC page, the logic pen and the power
 * monitor. Each page's AddCaptureActions registers menu entries whose lambdas call that page's
 * save, open and export functions. Saving turns the page's buffers into capture bytes and writes
 * them through CapturePath and WriteCapture. Opening needs a stopped stream, reads a chosen file,
 * parses it, clears the page, refills its buffers, then picks a duration and redraws. Exporting
 * turns the chosen range (on screen, between markers, or all) into sample bounds before building
 * CSV or VCD bytes for the same write path.
 */
#include "instruments/captureactions.h"

#include "instruments/capturefile.h"
#include "instruments/logic.h"
#include "instruments/osc.h"
#include "instruments/visensor.h"
#include "support/lastfolder.h"
#include "support/prompts.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSaveFile>

#include <algorithm>

namespace {
// The same filters are used when saving and when opening; ReadChosen also adds an entry for all
// files.
const QString CsvFilter = QStringLiteral("CSV (*.csv)");
const QString VcdFilter = QStringLiteral("VCD (*.vcd)");

void Warn(QWidget *page, const QString &text)
{
    Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"), text, page);
}

// A capture is opened only on a stopped stream: a running one would mix its samples in.
bool Stopped(QWidget *page, const QPushButton *start_button)
{
    // The start button's text stands for the stream's state: only its idle label counts as
    // stopped, and any other text gives a warning and false.
    if (start_button->text() == QStringLiteral("开始"))
        return true;
    Warn(page, QStringLiteral("请先停止采集"));
    return false;
}

// The bytes of a file the user chooses; empty (after saying why) when none is read.
bool ReadChosen(QWidget *page, const QString &filter, QByteArray *bytes, QString *name)
{
    // The dialog opens in the remembered export folder.
    const QString path = Prompts::instance().openFileName(page, QStringLiteral("打开采集"),
                                                          lastfolder::Folder(FileKind::Export),
                                                          filter + QStringLiteral(";;所有文件 (*)"));
    // A cancelled dialog returns false with no message, and the folder is remembered only after a
    // real choice.
    if (path.isEmpty())
        return false;
    lastfolder::Remember(FileKind::Export, path);
    QFile file(path);
    // On a failed open, the warning carries the file system's error text and the outputs are left
    // untouched.
    if (!file.open(QIODevice::ReadOnly)) {
        Warn(page, QStringLiteral("文件打开失败: %1").arg(file.errorString()));
        return false;
    }
    *bytes = file.readAll();
    *name = QFileInfo(path).fileName();
    return true;
}

void Refuse(QWidget *page, const CaptureError &error)
{
    // The parser's error text is shown after a fixed lead-in, so the user sees why the file was
    // refused.
    Warn(page, QStringLiteral("无法打开文件, %1").arg(error.text()));
}

void Opened(ModulePage &page, const QString &name, const QStringList &notes)
{
    // The page's signal gets the file name, and any notes from the parser are shown together in
    // one box, one per line, only when there are some.
    emit page.signal(QStringLiteral("已打开: %1").arg(name));
    if (!notes.isEmpty())
        Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"), notes.join(QLatin1Char('\n')),
                                    &page);
}

// The duration the capture gives, or the shortest that shows all of it.
void ChooseDuration(QComboBox *box, int time_length, int samples)
{
    // Item texts are a number followed by one unit letter, so chopped(1) then toInt turns "10s"
    // into 10.
    std::vector<int> lengths;
    for (int i = 0; i < box->count(); ++i)
        lengths.push_back(box->itemText(i).chopped(1).toInt());
    // A time_length of 0 means the capture named none, so DurationFor picks one from the sample
    // count and the listed lengths.
    if (time_length == 0)
        time_length = DurationFor(samples, lengths);
    box->setCurrentText(QStringLiteral("%1s").arg(time_length));
}

// A capture without samples is not saved: there would be nothing to open again.
void Save(QWidget *page, bool empty, const QString &filter, const QString &suffix, const QByteArray &bytes)
{
    // Returns before any dialog, so an empty capture never asks for a path.
    if (empty) {
        Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"),
                                    QStringLiteral("没有可保存的数据"), page);
        return;
    }
    // An empty path (cancelled, or a replace that was declined) writes nothing.
    const QString path = CapturePath(page, QStringLiteral("保存采集"), filter, suffix);
    if (!path.isEmpty())
        WriteCapture(page, path, bytes);
}

void Export(QWidget *page, const QString &title, const QString &filter, const QString &suffix, const QByteArray &bytes)
{
    // Large exports ask first, giving the size in MiB to one decimal: 3,145,728 bytes shows as
    // 3.0. Only Yes goes on.
    if (bytes.size() > LargeExportBytes &&
        Prompts::instance().question(
            QStringLiteral("提示"),
            QStringLiteral("导出的文件约有%1MB，是否继续?").arg(double(bytes.size()) / (1024 * 1024), 0, 'f', 1),
            QMessageBox::Yes | QMessageBox::No, page) != QMessageBox::Yes)
        return;
    const QString path = CapturePath(page, title, filter, suffix);
    if (!path.isEmpty())
        WriteCapture(page, path, bytes);
}

void NoMarkers(QWidget *page)
{
    Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"),
                                QStringLiteral("请先用\"测量相对值\"标出A点和B点"), page);
}

// Indexed by the range's integer value, so the order must follow the order of ExportRange.
const char *const RangeTexts[] = {"(可见窗口)", "(标记之间)", "(全部)"};
QString RangeTitle(const char *kind, ExportRange range)
{
    return QString::fromUtf8(kind) + QString::fromUtf8(RangeTexts[int(range)]);
}
} // namespace

QString CapturePath(QWidget *page, const QString &title, const QString &filter, const QString &suffix)
{
    QString path = Prompts::instance().saveFileName(page, title, lastfolder::Folder(FileKind::Export), filter);
    lastfolder::Remember(FileKind::Export, path);
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    // Only a name typed without a suffix gets one: "run" becomes "run.csv". The dialog never saw
    // that name, so an existing file is asked about here, and declining returns an empty path.
    path += QLatin1Char('.') + suffix;
    if (QFileInfo::exists(path) &&
        Prompts::instance().question(QStringLiteral("提示"),
                                     QStringLiteral("%1 已存在，是否替换?").arg(QFileInfo(path).fileName()),
                                     QMessageBox::Yes | QMessageBox::No, page) != QMessageBox::Yes)
        return QString();
    return path;
}

bool WriteCapture(QWidget *page, const QString &path, const QByteArray &bytes)
{
    // QSaveFile replaces the target only on commit, so if the open, a short write or the commit
    // fails, any existing file is left as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    Warn(page, QStringLiteral("文件保存失败: %1").arg(file.errorString()));
    return false;
}

// ---- the ADC page ----------------------------------------------------------------------------

namespace {
// The page's rings in channel order, as the capture and CSV writers take them.
std::array<const SampleRing *, OscChannels> OscBuffers(const OSC &page)
{
    return {&page.my_list[0], &page.my_list[1], &page.my_list[2], &page.my_list[3]};
}
} // namespace

void AddCaptureActions(OSC &page)
{
    // The lambdas hold the page by reference, so the page must outlive its plot's menu. The ADC
    // page has no between-markers export.
    page.plot->addMenuAction(QStringLiteral("保存采集"), [&page] { SaveOscCapture(page); });
    page.plot->addMenuAction(QStringLiteral("打开采集"), [&page] { OpenOscCapture(page); });
    for (ExportRange range : {ExportRange::Visible, ExportRange::All})
        page.plot->addMenuAction(RangeTitle("导出CSV", range), [&page, range] { ExportOscCsv(page, range); });
}

void SaveOscCapture(OSC &page)
{
    // Counts as empty when every ring is empty or no channel is selected in the mask.
    const bool empty =
        std::all_of(page.my_list.begin(), page.my_list.end(), [](const SampleRing &ring) { return ring.isEmpty(); });
    Save(&page, empty || page.my_channel == 0, CsvFilter, QStringLiteral("csv"),
         OscCaptureCsv(OscBuffers(page), page.my_channel, page.time_length));
}

void OpenOscCapture(OSC &page)
{
    QByteArray bytes;
    QString name;
    // Short-circuit order: the file dialog opens only when the stream is stopped.
    if (!Stopped(&page, page.button1) || !ReadChosen(&page, CsvFilter, &bytes, &name))
        return;
    OscCapture capture;
    CaptureError error;
    if (!ReadOscCapture(bytes, &capture, &error)) {
        Refuse(&page, error);
        return;
    }
    // The file's values are appended to the rings after ClearGraphic. The longest channel sets the
    // duration, so every channel fits.
    page.ClearGraphic();
    page.my_channel = capture.mask;
    page.channel_counter = ChannelCount(capture.mask);
    size_t longest = 0;
    for (int k = 0; k < OscChannels; ++k) {
        for (double value : capture.values[size_t(k)])
            page.my_list[size_t(k)].append(value);
        longest = std::max(longest, capture.values[size_t(k)].size());
    }
    // The markers belonged to the old data, so they are hidden rather than left at stale
    // positions.
    for (Plot::Marker &marker : page.markers)
        marker.hide();
    ChooseDuration(page.time_box, capture.time_length, int(longest));
    page.ShowData60(page.time_box->currentIndex()); // the view and the curves of the new window
    Opened(page, name, capture.notes);
}

void ExportOscCsv(OSC &page, ExportRange range)
{
    if (range == ExportRange::All) {
        // A selected channel exports its whole ring and an unselected one exports nothing. The
        // index range covers the full buffer length.
        std::array<int, OscChannels> window{};
        for (int k = 0; k < OscChannels; ++k)
            window[size_t(k)] = page.my_channel & (1 << k) ? page.my_list[size_t(k)].size() : 0;
        Export(&page, RangeTitle("导出CSV", range), CsvFilter, QStringLiteral("csv"),
               OscCsv(OscBuffers(page), window, 0, OscBufferLength));
        return;
    }
    // What is on screen: the live windows, or the window a trigger holds.
    std::array<int, OscChannels> window = page.windows();
    // The longest selected window sets the index span that matches the plot's visible keys at
    // OscAxisSpacing.
    int longest = 0;
    for (int k = 0; k < OscChannels; ++k) {
        if (!(page.my_channel & (1 << k)))
            window[size_t(k)] = 0;
        longest = std::max(longest, window[size_t(k)]);
    }
    const QRectF view = page.plot->ranges();
    const IndexSpan span = SpanBetween(longest, OscAxisSpacing, view.left(), view.right());
    Export(&page, RangeTitle("导出CSV", range), CsvFilter, QStringLiteral("csv"),
           OscCsv(page.buffers(), window, span.first, span.last));
}

// ---- the logic pen ---------------------------------------------------------------------------

namespace {
std::array<std::vector<QPointF>, LogicChannels> TracePoints(const LOGIC &page)
{
    // Copies each trace's key/value pairs. The reserve keeps the vector from regrowing while
    // points are added.
    std::array<std::vector<QPointF>, LogicChannels> points;
    for (int j = 0; j < LogicChannels; ++j) {
        const Plot::Curve &trace = page.traces[size_t(j)];
        points[size_t(j)].reserve(size_t(trace.size()));
        for (int i = 0; i < trace.size(); ++i)
            points[size_t(j)].emplace_back(trace.keyAt(i), trace.valueAt(i));
    }
    return points;
}
} // namespace

void AddCaptureActions(LOGIC &page)
{
    page.plot->addMenuAction(QStringLiteral("保存采集"), [&page] { SaveLogicCapture(page); });
    page.plot->addMenuAction(QStringLiteral("打开采集"), [&page] { OpenLogicCapture(page); });
    for (ExportRange range : {ExportRange::Visible, ExportRange::Markers, ExportRange::All})
        page.plot->addMenuAction(RangeTitle("导出VCD", range), [&page, range] { ExportLogicVcd(page, range); });
}

void SaveLogicCapture(LOGIC &page)
{
    // Counts as empty when every trace is empty or the channel mask is zero. The capture's end is
    // the sweep's current point count.
    const bool empty =
        std::all_of(page.traces.begin(), page.traces.end(), [](const Plot::Curve &trace) { return trace.isEmpty(); });
    Save(&page, empty || page.my_logicchannel == 0, VcdFilter, QStringLiteral("vcd"),
         LogicCaptureVcd(TracePoints(page), page.my_logicchannel, page.sweep.sumpointnow));
}

void OpenLogicCapture(LOGIC &page)
{
    QByteArray bytes;
    QString name;
    if (!Stopped(&page, page.button1) || !ReadChosen(&page, VcdFilter, &bytes, &name))
        return;
    LogicCapture capture;
    CaptureError error;
    if (!ReadLogicCapture(bytes, &capture, &error)) {
        Refuse(&page, error);
        return;
    }
    page.ClearGraphic();
    page.my_logicchannel = capture.mask;
    // The sweep restarts from the file: its counter is set to 1 and its point count to the
    // capture's end.
    page.sweep.reset();
    page.sweep.mycounter = 1;
    page.sweep.sumpointnow = capture.end;
    const auto points = LogicCapturePoints(capture);
    for (int j = 0; j < LogicChannels; ++j) {
        const auto &changes = capture.changes[size_t(j)];
        // A channel's starting level is the level after its last change, or its first level if it
        // never changes: changes (10,1),(25,0) give 0.
        page.sweep.initstatesum[size_t(j)] = changes.empty() ? capture.first[size_t(j)] : changes.back().second;
        QVector<double> keys;
        QVector<double> values;
        for (const QPointF &point : points[size_t(j)])
            keys << point.x(), values << point.y();
        page.traces[size_t(j)].setPoints(keys, values);
    }
    // RenewInit runs after the traces and starting levels are set, and only then is a replot
    // requested.
    page.RenewInit();
    page.plot->requestReplot();
    Opened(page, name, capture.notes);
}

void ExportLogicVcd(LOGIC &page, ExportRange range)
{
    const auto points = TracePoints(page);
    const qint64 end = page.sweep.sumpointnow;
    qint64 from = 0;
    qint64 to = end;
    if (range == ExportRange::Visible) {
        const QRectF view = page.plot->ranges();
        // The visible keys become counts clamped to [0, end], with `to` never below `from`: a view
        // starting at -3 exports from 0.
        from = std::clamp<qint64>(LogicCount(view.left()), 0, end);
        to = std::clamp<qint64>(LogicCount(view.right()), from, end);
    } else if (range == ExportRange::Markers) {
        // Needs exactly two markers. Their order does not matter, because min and max sort them.
        if (page.marker_curve.size() != 2) {
            NoMarkers(&page);
            return;
        }
        from = LogicCount(std::min(page.marker_curve.keyAt(0), page.marker_curve.keyAt(1)));
        to = LogicCount(std::max(page.marker_curve.keyAt(0), page.marker_curve.keyAt(1)));
    }
    // Only All keeps the full traces and end; other ranges slice the traces and use the span's
    // length.
    const QByteArray vcd = range == ExportRange::All
                               ? LogicVcd(points, page.my_logicchannel, end)
                               : LogicVcd(LogicSpanTraces(points, from, to), page.my_logicchannel, to - from);
    Export(&page, RangeTitle("导出VCD", range), VcdFilter, QStringLiteral("vcd"), vcd);
}

// ---- the power monitor -------------------------------------------------------------------------

void AddCaptureActions(VIsensor &page)
{
    // Both plots get the same save and open actions. Export also records which plot it came from,
    // so the range and markers are read from that plot.
    for (Plot *plot : {page.plot1, page.plot2}) {
        const bool voltage_plot = plot == page.plot1;
        plot->addMenuAction(QStringLiteral("保存采集"), [&page] { SaveViCapture(page); });
        plot->addMenuAction(QStringLiteral("打开采集"), [&page] { OpenViCapture(page); });
        for (ExportRange range : {ExportRange::Visible, ExportRange::Markers, ExportRange::All})
            plot->addMenuAction(RangeTitle("导出CSV", range),
                                [&page, range, voltage_plot] { ExportViCsv(page, range, voltage_plot); });
    }
}

void SaveViCapture(VIsensor &page)
{
    // Only the voltage series decides emptiness; the current series is written beside it.
    Save(&page, page.voltage_data.isEmpty(), CsvFilter, QStringLiteral("csv"),
         ViCaptureCsv(page.voltage_data, page.current_data, page.time_length));
}

void OpenViCapture(VIsensor &page)
{
    QByteArray bytes;
    QString name;
    if (!Stopped(&page, page.right_button1) || !ReadChosen(&page, CsvFilter, &bytes, &name))
        return;
    ViCapture capture;
    CaptureError error;
    if (!ReadViCapture(bytes, &capture, &error)) {
        Refuse(&page, error);
        return;
    }
    page.ClearGraphic();
    // Voltage and current values are appended in pairs at the same index.
    for (size_t i = 0; i < capture.millivolts.size(); ++i) {
        page.voltage_data.append(capture.millivolts[i]);
        page.current_data.append(capture.tenths[i]);
    }
    page.marker1.hide();
    page.marker2.hide();
    ChooseDuration(page.time_box, capture.time_length, int(capture.millivolts.size()));
    page.ShowData120(page.time_box->currentIndex()); // the views and the curves of the new window
    Opened(page, name, capture.notes);
}

void ExportViCsv(VIsensor &page, ExportRange range, bool voltage_plot)
{
    const int n = page.voltage_data.size();
    int m = n;
    // All exports every sample, from 0 to n. The other ranges work in the window length from
    // windowLength instead.
    IndexSpan span{0, n};
    if (range != ExportRange::All) {
        m = page.windowLength();
        const Plot *plot = voltage_plot ? page.plot1 : page.plot2;
        const Plot::Curve &marks = voltage_plot ? page.mark_curve1 : page.mark_curve2;
        if (range == ExportRange::Visible) {
            const QRectF view = plot->ranges();
            span = SpanBetween(m, ViAxisSpacing, view.left(), view.right());
        } else if (marks.size() != 2 || m == 0) {
            NoMarkers(&page);
            return;
        } else {
            const int a = PickMeasureAt(m, marks.keyAt(0)).index;
            const int b = PickMeasureAt(m, marks.keyAt(1)).index;
            // The span's end is exclusive, so +1 keeps both marked samples: marks at 40 and 12
            // give {12, 41}.
            span = {std::min(a, b), std::max(a, b) + 1};
        }
    }
    Export(&page, RangeTitle("导出CSV", range), CsvFilter, QStringLiteral("csv"),
           ViCsv(page.voltage_data, page.current_data, m, span.first, span.last));
}
