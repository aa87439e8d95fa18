// The CAN page's frame table: how long the filler takes to bring 10,000 queued frame records
// into the table (goal: at most 20 ms), and how much memory the table holds at 1,000,000 rows
// (goal: well under 200 MB). The page is shown, so the view lays out and paints as it would.

#include "figure.h"
#include "buses/can.h"
#include "buses/canframemodel.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

Report frameReport(int i)
{
    QByteArray report(65, '\0');
    const QByteArray line = "?D 0 13 \r\n";
    report.replace(1, line.size(), line);
    char *r = report.data() + 1 + line.size();
    r[0] = char(i & 1);
    r[3] = char(i & 0xFF);
    r[4] = char((i >> 8) & 0x07);
    r[7] = 8;
    for (int b = 0; b < 8; ++b)
        r[8 + b] = char(i + b);
    r[17] = char(i & 0xFF);
    r[18] = char((i >> 8) & 0xFF);
    return Report(report);
}

void queue(CAN &page, int count, int first)
{
    page.can_frames.reserve(count);
    for (int i = 0; i < count; ++i)
        page.can_frames.append({frameReport(first + i), 0});
}

// Resident memory in bytes, where the system tells it.
long long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CAN page;
    page.resize(1400, 900);
    page.show();
    QApplication::processEvents();

    // Filler: ten rounds of 10,000 queued records each, then the view catches up.
    constexpr int Batch = 10000;
    std::vector<double> fill, paint;
    for (int round = 0; round < 10; ++round) {
        queue(page, Batch, round * Batch);
        const auto t0 = Clock::now();
        page.AddItems();
        const auto t1 = Clock::now();
        QApplication::processEvents();
        const auto t2 = Clock::now();
        fill.push_back(ms(t1 - t0));
        paint.push_back(ms(t2 - t1));
    }
    std::sort(fill.begin(), fill.end());
    std::sort(paint.begin(), paint.end());
    std::printf(
        "filler, 10,000 records: median %.2f ms, worst %.2f ms (goal 20 ms); view update after it: median %.2f ms\n",
        fill[fill.size() / 2], fill.back(), paint[paint.size() / 2]);
    bench::Figure("CAN table, filler of 10,000 records, worst", fill.back(), "ms", bench::AtMost, 20);

    // Memory: grow the table to 1,000,000 rows through the filler, in the same batches.
    page.ClearData();
    QApplication::processEvents();
    const long long before = residentBytes();
    constexpr int Rows = 1000000;
    for (int done = 0; done < Rows; done += Batch) {
        queue(page, Batch, done);
        page.AddItems();
    }
    QApplication::processEvents();
    const long long after = residentBytes();
    std::printf("table of %d records (%d rows): record store %.1f MB", page.can_model->rowcounter(),
                page.can_model->sumrowcounter(), page.can_model->storeBytes() / 1e6);
    if (before >= 0)
        std::printf(", resident memory grew by %.1f MB (goal well under 200 MB)", (after - before) / 1e6);
    std::printf("\n");
    if (before >= 0)
        bench::Figure("CAN table, memory of 1,000,000 rows", (after - before) / 1e6, "MB", bench::AtMost, 200);

    // The filler does not slow down as the table grows.
    queue(page, Batch, Rows);
    const auto t0 = Clock::now();
    page.AddItems();
    const auto t1 = Clock::now();
    std::printf("filler, 10,000 more records at 1,000,000 rows: %.2f ms\n", ms(t1 - t0));
    bench::Figure("CAN table, filler of 10,000 records at 1,000,000 rows", ms(t1 - t0), "ms", bench::AtMost, 20);
    return 0;
}
