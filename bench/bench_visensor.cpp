// The power monitor under load, shown offscreen at 1200 × 800:
//  1. exporting 120,000 samples as .xls and as .xlsx (wall time, the file written whole);
//  2. one redraw of both plots with full 120,000-sample buffers in the 120 s window (CPU time
//     of the GUI thread), and one paint pass that takes a report and rebuilds both curves.

#include "figure.h"
#include "instruments/visensor.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

void Fill(VIsensor &page)
{
    for (int i = 0; i < ViBufferLength; ++i) {
        page.voltage_data.append(quint32(3300 + i % 200));
        page.current_data.append(quint32((i * 7919) % 500000));
    }
}

void Export()
{
    VIsensor page;
    Fill(page);
    QTemporaryDir dir;
    for (auto [format, name] :
         {std::pair{SpreadsheetFormat::Xls, "data.xls"}, std::pair{SpreadsheetFormat::Xlsx, "data.xlsx"}}) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        const bool ok = WriteSpreadsheet(dir.filePath(QString::fromLatin1(name)), format,
                                         ViSheets(page.voltage_data, page.current_data), &error);
        std::printf("export of 120,000 samples as %s: %lld ms%s (goal <= 1000 ms)\n", name, qint64(timer.elapsed()),
                    ok ? "" : " FAILED");
        const QByteArray figure = QByteArray("power monitor, export of 120,000 samples as ") + name;
        if (ok)
            bench::Figure(figure.constData(), double(timer.elapsed()), "ms", bench::AtMost, 1000);
        else
            bench::Failed(figure.constData(), "ms", bench::AtMost, 1000);
    }
}

void Redraw()
{
    VIsensor page;
    page.resize(1200, 800);
    page.show();
    Fill(page);
    page.time_box->setCurrentText(QStringLiteral("120s"));
    page.plot1->replotNow();
    page.plot2->replotNow();
    const int rounds = 20;
    double start = ThreadCpuSeconds();
    for (int i = 0; i < rounds; ++i) {
        page.plot1->replotNow();
        page.plot2->replotNow();
    }
    const double redraw = (ThreadCpuSeconds() - start) * 1e3 / rounds;
    std::printf("redraw of both plots, 2 x 120,000 samples in the 120 s window: %.2f ms (goal <= 5 ms)\n", redraw);
    bench::Figure("stream display, power monitor redraw, 2 x 120,000 samples", redraw, "ms", bench::AtMost, 5);

    // A paint pass: one report of ten records, then both curves rebuilt from their windows.
    QByteArray raw(65, '\0');
    const QByteArray body = "?D 0 32 \r\n" + QByteArray(50, '\x10');
    raw.replace(1, body.size(), body);
    page.is_paint_over = 1;
    start = ThreadCpuSeconds();
    for (int i = 0; i < rounds; ++i) {
        page.visensor_frames.append(Report(raw));
        page.PaintData();
    }
    std::printf("paint pass rebuilding both curves of 120,000 points: %.2f ms\n",
                (ThreadCpuSeconds() - start) * 1e3 / rounds);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Export();
    Redraw();
    return 0;
}
