// The streaming pages under load, shown offscreen at 1200 × 800 (times are CPU time of the GUI
// thread, so that other work on the machine does not count):
//  1. one redraw of the ADC plot with four full 60,000-value buffers in the 60 s window;
//  2. the logic pen at the link's highest record rate (a report of 18 records a millisecond),
//     an edge on every record on all eight channels, for one full 5 s sweep in real time: the
//     redraw of the full sweep and the share of a core the GUI thread used;
//  3. resident memory of both pages over ten minutes of stream, fed as fast as they decode;
//  4. memory the logic pen adds at start-up, against an empty page in the same window;
//  5. each streaming page in real time, its reports handed over by a reader thread as the link
//     does, at the simulated adapter's rates: the ADC (four channels, 20 s view), the logic pen
//     (eight channels) and the power monitor with its 20 s and its 120 s view (buffers full),
//     shown and hidden; the GUI thread's share of a core beside the goal of 3 %;
//  6. a fixed amount of drawing work: each streaming page, its buffers full, fed one paint
//     interval of reports at a time, drawn and repainted after each, for a fixed number of frames (the
//     figure does not depend on the clock or the load of the machine when counted with
//     `valgrind --tool=callgrind --collect-atstart=no --toggle-collect=*Frames*`).

#include "figure.h"
#include "instruments/logic.h"
#include "instruments/osc.h"
#include "instruments/visensor.h"
#include "link/hid/hidbackend.h"
#include "link/rcvdata.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QPushButton>
#include <QThread>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

// The link modules this file talks to.
constexpr ModuleHandle step_visensor{"visensor"};
constexpr ModuleHandle step_osc{"osc"};
constexpr ModuleHandle step_logic{"logic"};

namespace {
// Takes every command and answers none; the benchmark plays the adapter's replies.
class QuietDevice : public HidDevice
{
public:
    HidDeviceInfo info() const override { return {}; }
    QString send(const QByteArray &) override { return {}; }
    void setInputHandler(InputHandler) override {}
    void close() override {}
};

QByteArray DataReport(const QByteArray &bytes)
{
    QByteArray report(65, '\0');
    const QByteArray body = "?D 0 " + QByteArray::number(bytes.size(), 16) + " \r\n" + bytes;
    report.replace(1, body.size(), body);
    return report;
}

double ResidentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// A link of its own for each page, so that the pages do not exclude one another.
struct Link {
    QuietDevice device;
    RcvData link{&device};
    Link() { link.over_time1->stop(); }
};

template <typename Page> void Open(Page &page, RcvData &link, int boxes)
{
    page.rcvClass = &link;
    page.start_init();
    for (int k = 0; k < boxes; ++k)
        page.channel_boxes[size_t(k)]->setChecked(true);
    page.button1->click();
    QByteArray reply(65, '\0');
    reply.replace(1, 5, "!M \r\n");
    link.SampleHandler(reply); // the link hears its reply: no time-out is pending
    page.DealData(Report(reply));
}

// Six groups of four channels a report (48 bytes), counts running up from `first`.
QByteArray AdcReport(int first)
{
    QByteArray bytes;
    for (int i = 0; i < 24; ++i) {
        const int count = (first + i) % 65536;
        bytes += char(count >> 8);
        bytes += char(count & 0xFF);
    }
    return DataReport(bytes);
}

// 18 records 55 µs apart, every level flipping at every record.
QByteArray LogicReport(int &stamp, int &level)
{
    QByteArray bytes;
    for (int i = 0; i < 18; ++i) {
        stamp = (stamp + 55) % 50000;
        level ^= 0xFF;
        bytes += char(stamp >> 8);
        bytes += char(stamp & 0xFF);
        bytes += char(level);
    }
    return DataReport(bytes);
}

void AdcRedraw()
{
    Link own;
    RcvData &link = own.link;
    OSC page;
    page.resize(1200, 800);
    page.show();
    Open(page, link, 4);
    page.time_box->setCurrentText(QStringLiteral("60s"));
    for (int r = 0; r < 60000 / 6; ++r)
        page.DealData(Report(AdcReport(r * 24)));
    page.PaintData();
    page.plot->replotNow();
    const int rounds = 20;
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < rounds; ++i)
        page.plot->replotNow();
    const double redraw = (ThreadCpuSeconds() - start) * 1e3 / rounds;
    std::printf("ADC redraw, 4 x 60,000 values in the 60 s window: %.2f ms (goal <= 5 ms)\n", redraw);
    bench::Figure("stream display, ADC redraw, 4 x 60,000 values", redraw, "ms", bench::AtMost, 5);
}

void LogicFullSweep()
{
    Link own;
    RcvData &link = own.link;
    LOGIC page;
    page.resize(1200, 800);
    page.show();
    Open(page, link, 8);
    QObject::connect(&link.module(step_logic), &LinkModule::received, &page, &ModulePage::DealData);
    QCoreApplication::processEvents();
    int stamp = 0;
    int level = 0;
    QElapsedTimer wall;
    wall.start();
    const double cpu_start = ThreadCpuSeconds();
    const int reports = 5000 * 990 / 1000; // one sweep: 18 × 55 µs = 990 µs a report
    for (int i = 0; i < reports; ++i) {
        const qint64 early = qint64(i) * 1000000 - wall.nsecsElapsed();
        if (early > 0)
            QThread::usleep(quint64(early / 1000)); // the next report is due at i ms
        link.SampleHandler(LogicReport(stamp, level));
        QCoreApplication::processEvents();
    }
    const double cpu = ThreadCpuSeconds() - cpu_start;
    const double elapsed = wall.nsecsElapsed() / 1e9;
    page.PaintData();
    const int rounds = 10;
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < rounds; ++i)
        page.plot->replotNow();
    const double redraw = (ThreadCpuSeconds() - start) * 1e3 / rounds;
    std::printf("logic pen, full sweep at 18,000 records/s, 8 channels, an edge on every record:\n"
                "  points on screen %d, redraw %.2f ms (goal <= 10 ms), GUI thread %.1f %% of a core"
                " over %.1f s (goal < 25 %%)\n",
                page.traces[0].size() * 8, redraw, 100 * cpu / elapsed, elapsed);
    bench::Figure("stream display, logic pen full sweep redraw", redraw, "ms", bench::AtMost, 10);
    bench::Figure("stream display, logic pen at 18,000 records/s, GUI thread", 100 * cpu / elapsed, "% core",
                  bench::AtMost, 25);
}

void TenMinutes()
{
    Link osc_link;
    Link logic_link;
    OSC osc;
    osc.resize(1200, 800);
    osc.show();
    Open(osc, osc_link.link, 4);
    LOGIC logic;
    logic.resize(1200, 800);
    logic.show();
    Open(logic, logic_link.link, 8);
    std::printf("resident memory over 10 minutes of stream (ADC 4 channels, logic pen at 18,000 records/s):\n");
    int stamp = 0;
    int level = 0;
    int first = 0;
    for (int minute = 1; minute <= 10; ++minute) {
        for (int ms = 0; ms < 60000; ms += 40) {
            // 40 ms of both streams, then one paint pass each, as the paint timers would.
            for (int r = 0; r < 40 / 6 + 1; ++r, first += 24)
                osc.DealData(Report(AdcReport(first)));
            for (int r = 0; r < 40; ++r)
                logic.DealData(Report(LogicReport(stamp, level)));
            osc.PaintData();
            logic.PaintData();
        }
        osc.plot->replotNow();
        logic.plot->replotNow();
        std::printf("  minute %2d: %.1f MB\n", minute, ResidentMb());
    }
}

// Memory this process holds for itself: its heap, images and window buffers (anonymous and shared
// memory). Library code and font files mapped from disk are not counted: those pages are shared
// with every program that uses them, and the first page drawn with a library maps them, whichever
// page it is.
double PrivateMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    double kb = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:") || line.startsWith("RssShmem:"))
            kb += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
    }
    return kb / 1024.0;
}

// The logic pen in a window of 1200 x 800 against an empty page in its place: the window and its
// backing store are there for any page, so both measures hold them.
void LogicStartUp()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *empty = new QWidget(&window);
    layout->addWidget(empty);
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    const double empty_private = PrivateMb();
    const double empty_resident = ResidentMb();
    delete empty;
    auto *page = new LOGIC(&window);
    layout->addWidget(page);
    page->show();
    QCoreApplication::processEvents();
    page->plot->replotNow();
    QCoreApplication::processEvents();
    const double added = PrivateMb() - empty_private;
    std::printf("logic pen after start-up: %.1f MB of its own above an empty page (goal <= 20 MB); resident "
                "%.1f MB more with the library code and fonts it maps\n",
                added, ResidentMb() - empty_resident);
    bench::Figure("stream display, logic pen memory after start-up", added, "MB", bench::AtMost, 20);
}
// Hands `make(i)` to the link from a thread of its own, `per_second` reports a second, for
// `seconds` of wall time while the GUI thread runs its event loop; returns the GUI thread's
// share of a core meanwhile.
double GuiShare(RcvData &link, const std::function<QByteArray(int)> &make, int per_second, double seconds)
{
    std::atomic<bool> done{false};
    std::thread reader([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; !done.load(); ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(qint64(i) * 1000000 / per_second));
            link.SampleHandler(make(i));
        }
    });
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double cpu_start = ThreadCpuSeconds();
    loop.exec();
    const double share = 100 * (ThreadCpuSeconds() - cpu_start) / (wall.nsecsElapsed() / 1e9);
    done = true;
    reader.join();
    QCoreApplication::processEvents();
    return share;
}

void PrintShare(const char *what, double shown, double hidden)
{
    std::printf("  %-44s shown %.2f %%, hidden %.2f %% of a core (goal <= 3 %%)\n", what, shown, hidden);
    const QByteArray figure = QByteArray("stream display, ") + what + ", shown, GUI thread";
    bench::Figure(figure.constData(), shown, "% core", bench::AtMost, 3);
}

// Ten power records of `first` onwards: a supply near 3.3 V, a load that changes every sample.
QByteArray PowerReport(int first)
{
    QByteArray bytes;
    for (int i = first; i < first + 10; ++i) {
        const int mv = 3300 + i % 7;
        const int tenths = (i * 7919) % 400000;
        bytes += char(mv >> 8);
        bytes += char(mv & 0xFF);
        bytes += char(tenths >> 16);
        bytes += char((tenths >> 8) & 0xFF);
        bytes += char(tenths & 0xFF);
    }
    return DataReport(bytes);
}

// One record every 3 ms: input j a square of the simulated adapter's half periods.
QByteArray SlowLogicReport(int i)
{
    static const int half_ms[LogicChannels] = {1, 1, 3, 5, 13, 25, 50, 125};
    const qint64 t = qint64(i) * 3;
    int levels = 0;
    for (int j = 0; j < LogicChannels; ++j)
        levels |= int((t / half_ms[j]) % 2) << j;
    const int stamp = int((t * 1000) % 50000);
    const char record[3] = {char(stamp >> 8), char(stamp & 0xFF), char(levels)};
    return DataReport(QByteArray(record, 3));
}

// A shown power monitor started on `link` with a `view`-second display whose buffers are full, as
// after a long run; returns the first sample number of the next report.
int StartFullPowerMonitor(VIsensor &page, RcvData &link, int view)
{
    page.resize(1200, 800);
    page.show();
    page.rcvClass = &link;
    page.start_init();
    page.right_button1->click();
    QByteArray reply(65, '\0');
    reply.replace(1, 5, "!M \r\n");
    link.SampleHandler(reply);
    page.DealData(Report(reply));
    page.time_box->setCurrentText(QStringLiteral("%1s").arg(view));
    int first = 0;
    for (; first < 1000 * view; first += 10)
        page.DealData(Report(PowerReport(first)));
    page.PaintData();
    return first;
}

void RealTime(const QString &only)
{
    const double seconds = 8.0;
    std::printf("streaming pages in real time, shown at 1200 x 800 (GUI thread, %.0f s each):\n", seconds);
    if (only.isEmpty() || only == QLatin1String("adc")) {
        Link own;
        OSC page;
        page.resize(1200, 800);
        page.show();
        QObject::connect(&own.link.module(step_osc), &LinkModule::received, &page, &ModulePage::DealData);
        Open(page, own.link, 4);
        const auto make = [](int i) { return AdcReport(i * 24); };
        const double shown = GuiShare(own.link, make, 1000 / 6, seconds);
        page.hide();
        PrintShare("ADC, four channels, 20 s view", shown, GuiShare(own.link, make, 1000 / 6, seconds));
    }
    if (only.isEmpty() || only == QLatin1String("logic")) {
        Link own;
        LOGIC page;
        page.resize(1200, 800);
        page.show();
        QObject::connect(&own.link.module(step_logic), &LinkModule::received, &page, &ModulePage::DealData);
        Open(page, own.link, 8);
        const double shown = GuiShare(own.link, SlowLogicReport, 1000 / 3, seconds);
        page.hide();
        PrintShare("logic pen, eight channels", shown, GuiShare(own.link, SlowLogicReport, 1000 / 3, seconds));
    }
    for (const int view : {20, 120}) {
        if (!only.isEmpty() && only != QLatin1String("power"))
            break;
        Link own;
        VIsensor page;
        QObject::connect(&own.link.module(step_visensor), &LinkModule::received, &page, &ModulePage::DealData);
        const int first = StartFullPowerMonitor(page, own.link, view);
        const auto make = [first](int i) { return PowerReport(first + 10 * i); };
        const double shown = GuiShare(own.link, make, 100, seconds);
        page.hide();
        const QByteArray what = "power monitor, " + QByteArray::number(view) + " s view";
        PrintShare(what.constData(), shown, GuiShare(own.link, make, 100, seconds));
    }
}

// `frames` paint passes, each after one paint interval of reports: the page's decoding and
// the redraws of its plots, as a visible page does while it streams, with no clock involved.
void Frames(const char *what, const std::vector<Plot *> &plots,
            const std::function<void(int frame)> &feed, const std::function<void()> &paint)
{
    const int frames = 250;
    const double start = ThreadCpuSeconds();
    for (int f = 0; f < frames; ++f) {
        feed(f);
        paint();
        // A redraw the pass left to the plot's redraw timer is done at once, and the window
        // repaints what it was asked to, as the event loop would.
        for (Plot *plot : plots) {
            const QTimer *redraw = plot->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
            if (redraw && redraw->isActive())
                plot->replotNow();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    std::printf("  %-36s %.3f ms a frame\n", what, (ThreadCpuSeconds() - start) * 1e3 / frames);
}

void FixedFrames(const QString &only)
{
    std::printf("drawing work, offscreen at 1200 x 800, 250 frames of one paint interval (40 ms) each:\n");
    if (only.isEmpty() || only == QLatin1String("adc")) {
        Link own;
        OSC page;
        page.resize(1200, 800);
        page.show();
        Open(page, own.link, 4);
        int first = 0;
        for (; first < 4 * 20000; first += 24) // 20 s of four channels: the window full
            page.DealData(Report(AdcReport(first)));
        page.PaintData();
        // 1000 samples a second, six a report: 20 reports every three frames.
        Frames("ADC, four channels, 20 s view", {page.plot},
               [&](int f) {
                   for (int r = 0; r < (f % 3 == 2 ? 6 : 7); ++r, first += 24)
                       page.DealData(Report(AdcReport(first)));
               },
               [&] { page.PaintData(); });
    }
    if (only.isEmpty() || only == QLatin1String("logic")) {
        Link own;
        LOGIC page;
        page.resize(1200, 800);
        page.show();
        Open(page, own.link, 8);
        int i = 0;
        // A record every 3 ms: 40 records every three frames.
        Frames("logic pen, eight channels", {page.plot},
               [&](int f) {
                   for (int r = 0; r < (f % 3 == 2 ? 14 : 13); ++r)
                       page.DealData(Report(SlowLogicReport(i++)));
               },
               [&] { page.PaintData(); });
    }
    for (const int view : {20, 120}) {
        if (!only.isEmpty() && only != QStringLiteral("power%1").arg(view))
            continue;
        Link own;
        VIsensor page;
        int first = StartFullPowerMonitor(page, own.link, view);
        const QByteArray what = "power monitor, " + QByteArray::number(view) + " s view";
        // Ten samples a report, 1000 a second: four reports a frame.
        Frames(what.constData(), {page.plot1, page.plot2},
               [&](int) {
                   for (int r = 0; r < 4; ++r, first += 10)
                       page.DealData(Report(PowerReport(first)));
               },
               [&] { page.PaintData(); });
    }
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // "realtime" [adc|logic|power] runs only part 5, "frames" [adc|logic|power20|power120] only part 6 (the power monitor logs into the folder it
    // starts in: a temporary one).
    QTemporaryDir run_folder;
    QDir::setCurrent(run_folder.path());
    if (argc > 1 && QByteArray(argv[1]) == "realtime") {
        RealTime(argc > 2 ? QString::fromLatin1(argv[2]) : QString());
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "frames") {
        FixedFrames(argc > 2 ? QString::fromLatin1(argv[2]) : QString());
        return 0;
    }
    LogicStartUp();
    AdcRedraw();
    LogicFullSweep();
    TenMinutes();
    RealTime(QString());
    FixedFrames(QString());
    return 0;
}
