/*
 * Runs the program against a simulated adapter for long soaks and judges whether its memory and
 * buffers stay flat. SoakRun either moves a manual clock and then waits for deliveries to stop, or
 * just waits real time. The `delivered` tally that count keeps is what settle polls to know the
 * page has caught up. Soak calls the per-second step and samples resident memory and held sizes
 * once a simulated minute. Flat compares the samples after the warm-up half with the warm-up's
 * maxima.
 */
#include "soakrun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

SoakRun::SoakRun(bool real_pace)
    : sim(SimAdapter::Model::Orvel, real_pace ? SimBackend::Pace::FullSpeed : SimBackend::Pace::Immediate),
      real_pace(real_pace)
{
    // Only the immediate-pace simulator follows the manual clock, so its time moves only when pass
    // advances it.
    if (!real_pace)
        sim.setClock(clock);
    dir.makeHexFolder();
    window = std::make_unique<Tavrik>(&sim);
}

void SoakRun::connect()
{
    window->OpenDevice();
    QTRY_COMPARE(window->sendcommand, 1);
}

void SoakRun::pass(std::chrono::milliseconds time)
{
    if (real_pace) {
        QTest::qWait(int(time.count()));
        return;
    }
    // Advancing makes reports due, and settle then waits until the page has taken them all in.
    clock.advance(time);
    settle();
}

void SoakRun::pass(std::chrono::milliseconds time, std::chrono::milliseconds step)
{
    int steps = 0;
    // A last step may overshoot: with a time of 1000 ms and a step of 300 ms, done is 0, 300, 600
    // and 900, so the clock moves 1200 ms.
    for (std::chrono::milliseconds done{0}; done < time; done += step) {
        clock.advance(step);
        // The device fetches what came due every millisecond; the page takes it in between.
        QThread::usleep(1500);
        // Events are processed every tenth step, which is every 200 ms of the adapter's time at 20
        // ms steps.
        if (++steps % 10 == 0)
            QCoreApplication::processEvents();
    }
    settle();
}

void SoakRun::count(ModulePage &page, ModuleHandle module)
{
    // Each emission of `received` adds one to `delivered`.
    QObject::connect(&page.rcvClass->module(module), &LinkModule::received, &page, [this] { ++delivered; });
}

void SoakRun::settle()
{
    // The device fetches what came due every millisecond of real time.
    qint64 before = -1;
    // Before starts at -1, so at least one 3 ms wait always runs; the loop has no time limit while
    // reports keep arriving.
    while (before != delivered) {
        before = delivered;
        QTest::qWait(3);
    }
}

double ResidentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    // Without /proc, resident memory reads as 0 MB.
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second statm field counts resident pages: for example, 25,600 pages of 4096 bytes make
    // 100 MB.
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int SoakSeconds(int fallback)
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TAVRIK_SOAK_SECONDS", &ok);
    // An unset, non-numeric, zero or negative value falls back.
    return ok && seconds > 0 ? seconds : fallback;
}

QList<SoakSample> Soak(const char *name, int seconds, const std::function<void()> &second,
                       const std::function<qint64()> &held, const std::function<double()> &by_design)
{
    QList<SoakSample> samples;
    for (int s = 1; s <= seconds; ++s) {
        second();
        // A 90 s run samples at s = 60 (minute 1) and at s = 90, where (90 + 59) / 60 gives minute
        // 2.
        if (s % 60 == 0 || s == seconds) {
            samples.append({(s + 59) / 60, ResidentMb() - (by_design ? by_design() : 0.0), held()});
            std::printf("SOAK\t%s\tminute %d\tresident %.1f MB\theld %lld\n", name, samples.last().minute,
                        samples.last().resident_mb, samples.last().held);
            std::fflush(stdout);
        }
    }
    return samples;
}

bool Flat(const char *name, const QList<SoakSample> &samples, double slack_mb, qint64 held_cap)
{
    // The buffers fill in the first minutes (the longest view is 120 s); the rest of the run must
    // stay within what those minutes reached.
    const int warm = std::max(3, int(samples.size()) / 2);
    // With 60 samples, warm is 30; with 5 samples, warm is 3 and samples 4 and 5 are judged; with
    // 3 or fewer, nothing is left to judge and the run fails.
    if (samples.size() <= warm)
        return false;
    double first_mb = 0, last_mb = 0;
    qint64 first_held = 0, last_held = 0;
    for (int i = 0; i < samples.size(); ++i) {
        // These references choose which half's maximum the sample updates.
        double &mb = i < warm ? first_mb : last_mb;
        qint64 &held = i < warm ? first_held : last_held;
        mb = std::max(mb, samples[i].resident_mb);
        held = std::max(held, samples[i].held);
    }
    // A negative held_cap compares against the warm-up's own maximum.
    const bool flat = last_held <= (held_cap < 0 ? first_held : held_cap) && last_mb <= first_mb + slack_mb;
    std::printf("SOAK\t%s\tsamples 1-%d: at most %.1f MB, held %lld\tsamples %d-%d: at most %.1f MB, held %lld\t%s\n",
                name, warm, first_mb, first_held, warm + 1, int(samples.size()), last_mb, last_held,
                flat ? "flat" : "GROWS");
    std::fflush(stdout);
    return flat;
}
