// Cost of one received data report at the UART page with its receive area near the limit:
// routing (SampleHandler), DealData, and putting the text on screen. The page is shown; reports
// arrive one a millisecond as over the link, and the event loop runs after each, so the time
// counted per report includes its share of the screen updates that fall due meanwhile.

#include "figure.h"
#include "buses/terminal.h"
#include "buses/uart.h"
#include "link/rcvdata.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

// The link module this file talks to.
constexpr ModuleHandle step_uart{"uart"};

namespace {
QByteArray dataReport(int count)
{
    QByteArray report(65, '\0');
    const QByteArray body = "?D 0 " + QByteArray::number(count, 16) + " \r\n" + QByteArray(count, 'x');
    report.replace(1, body.size(), body);
    return report;
}

// Average microseconds per report over `reports`, starting each round with the area near full.
double run(UART &page, RcvData &link, const QByteArray &report, int reports)
{
    page.terminal->ClearCounts();
    const QByteArray filler = dataReport(50);
    while (page.terminal->rcv_count_sum < 9000)
        link.SampleHandler(filler);
    QCoreApplication::processEvents();
    QElapsedTimer wall;
    wall.start();
    qint64 busy = 0;
    for (int i = 0; i < reports; ++i) {
        while (wall.nsecsElapsed() < qint64(i) * 1000000)
            ; // the next report is due at i ms
        const qint64 start = wall.nsecsElapsed();
        link.SampleHandler(report);
        QCoreApplication::processEvents();
        busy += wall.nsecsElapsed() - start;
    }
    return busy / 1e3 / reports;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    RcvData link(nullptr);
    link.StopReplyWatch();
    UART page;
    page.resize(1200, 800);
    page.show();
    page.rcvClass = &link;
    QObject::connect(&link.module(step_uart), &LinkModule::received, &page, &ModulePage::DealData);
    link.flag(step_uart) = 1;
    QCoreApplication::processEvents();

    const int reports = 3000;
    const QByteArray report = dataReport(48);
    double worst = 0;
    for (bool hex : {false, true}) {
        page.hex_show_box->setChecked(hex);
        const double us = run(page, link, report, reports);
        worst = qMax(worst, us);
        std::printf("%s display, 48-byte reports, area near 10000 characters: %.2f us per report\n",
                    hex ? "hex " : "text", us);
    }
    std::printf("goal: at most 20 us per report (1000 reports/s keep the window responsive): %s (%.2f us)\n",
                worst <= 20 ? "met" : "NOT met", worst);
    bench::Figure("terminal receive, 48-byte report, worse of text and hex", worst, "us", bench::AtMost, 20);
    return 0;
}
