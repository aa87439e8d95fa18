// The streaming pages under load, shown offscreen at 1200 × 800 (times are CPU time of the GUI
// thread, so that other work on the machine does not count):
//  1. one redraw of the ADC plot with four full 60,000-value buffers in the 60 s window;
//  2. the logic pen at the link's highest record rate (a report of 18 records a millisecond),
//     an edge on every record on all eight channels, for one full 5 s sweep in real time: the
//     redraw of the full sweep and the share of a core the GUI thread used;
//  3. resident memory of both pages over ten minutes of stream, fed as fast as they decode;
//  4. resident memory the logic pen adds at start-up, against an empty page.

#include "instruments/logic.h"
#include "instruments/osc.h"
#include "link/hid/hidbackend.h"
#include "link/rcvdata.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QThread>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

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
    std::printf("ADC redraw, 4 x 60,000 values in the 60 s window: %.2f ms (goal <= 5 ms)\n",
                (ThreadCpuSeconds() - start) * 1e3 / rounds);
}

void LogicFullSweep()
{
    Link own;
    RcvData &link = own.link;
    LOGIC page;
    page.resize(1200, 800);
    page.show();
    Open(page, link, 8);
    QObject::connect(&link, &RcvData::signal_logic, &page, &ModulePage::DealData);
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

void LogicStartUp()
{
    const double before = ResidentMb();
    {
        QWidget page;
        page.resize(1200, 800);
        page.show();
        QCoreApplication::processEvents();
    }
    const double empty_page = ResidentMb();
    LOGIC page;
    page.resize(1200, 800);
    page.show();
    QCoreApplication::processEvents();
    page.plot->replotNow();
    std::printf("logic pen after start-up: %.1f MB above an empty page (goal <= 20 MB; %.1f MB before either)\n",
                ResidentMb() - empty_page, empty_page - before);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LogicStartUp();
    AdcRedraw();
    LogicFullSweep();
    TenMinutes();
    return 0;
}
