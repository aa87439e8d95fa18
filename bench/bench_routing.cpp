// Routing throughput: SampleHandler with four module flags set, each report delivered to four
// receivers. First with the receivers called at once (routing and emission cost), then the
// real arrangement: reports routed on a reader thread, handled on the GUI thread's event loop.

#include "figure.h"
#include "link/rcvdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <thread>

// The link modules this file talks to.
constexpr ModuleHandle step_main{"main"};
constexpr ModuleHandle step_uart{"uart"};
constexpr ModuleHandle step_visensor{"visensor"};
constexpr ModuleHandle step_i2cboot{"i2cboot"};

namespace {
constexpr int Reports = 2000000;

// Builds one 65-byte report: byte 0 stays zero, and the 10-byte header plus 48 filler bytes fill
// indexes 1 to 58, so the last six bytes stay zero too.
QByteArray dataReport()
{
    QByteArray report(65, '\0');
    const QByteArray body = "?D 0 30 \r\n" + QByteArray(48, 'x');
    report.replace(1, body.size(), body);
    return report;
}

// Sets all four flags so that every report is routed to each of the four modules counted below.
void setFlags(RcvData &link)
{
    link.flag(step_main) = 1;
    link.flag(step_uart) = 1;
    link.flag(step_visensor) = 1;
    link.flag(step_i2cboot) = 1;
}

void connectCounters(RcvData &link, QObject *context, long *delivered)
{
    // All four connections share one counter, and a report counts only if its bytes are not empty,
    // so each routed report should add four.
    for (ModuleHandle module : {step_main, step_uart, step_visensor, step_i2cboot})
        QObject::connect(&link.module(module), &LinkModule::received, context,
                         [delivered](const Report &r) { *delivered += r.bytes().size() > 0; });
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray report = dataReport();

    {
        RcvData link(nullptr);
        link.StopReplyWatch();
        setFlags(link);
        long delivered = 0;
        // The link is the context and lives on this thread, so the lambdas run directly inside
        // each SampleHandler call.
        connectCounters(link, &link, &delivered);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Reports; ++i)
            link.SampleHandler(report);
        // For example, 2,000,000 reports in 2.0 s gives 1,000,000 reports/s.
        const double seconds = clock.nsecsElapsed() / 1e9;
        std::printf("routing, receivers called at once: %.0f reports/s (%ld deliveries)\n", Reports / seconds,
                    delivered);
        bench::Figure("routing, receivers called at once", Reports / seconds, "reports/s", bench::AtLeast, 1000);
    }
    {
        RcvData link(nullptr);
        link.StopReplyWatch();
        setFlags(link);
        long delivered = 0;
        QObject receiver;
        // The receiver lives on the GUI thread while SampleHandler runs on the reader thread, so
        // Qt queues each delivery and only processEvents runs the lambdas, which keeps `delivered`
        // on one thread.
        connectCounters(link, &receiver, &delivered);
        const int queuedReports = Reports / 4;
        QElapsedTimer clock;
        clock.start();
        std::thread reader([&] {
            for (int i = 0; i < queuedReports; ++i)
                link.SampleHandler(report);
        });
        // This returns only once all four receivers have seen every report; if one is never
        // delivered, the loop does not end.
        while (delivered < 4L * queuedReports)
            app.processEvents();
        reader.join();
        const double seconds = clock.nsecsElapsed() / 1e9;
        std::printf("routing, reader thread to GUI thread: %.0f reports/s (%.0f deliveries/s)\n",
                    queuedReports / seconds, 4.0 * queuedReports / seconds);
        std::printf("a full-speed link delivers about 1000 reports/s\n");
        bench::Figure("routing, reader thread to GUI thread", queuedReports / seconds, "reports/s", bench::AtLeast, 1000);
    }
    return 0;
}
