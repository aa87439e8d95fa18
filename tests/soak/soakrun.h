#pragma once
// The program on a simulated adapter for long runs: on a manual clock that the run moves on one
// step at a time (an hour of the adapter's time in minutes), or at real pace on the steady
// clock. Resident memory and the sizes a run must keep flat are sampled once a simulated minute.

#include "app/tavrik.h"
#include "link/rcvdata.h"
#include "pages/modulepage.h"
#include "promptrecorder.h"
#include "scenario.h"
#include "sim/simbackend.h"
#include "sim/simclock.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>

struct SoakRun {
    Workdir dir;
    PromptRecorder prompts;
    SimManualClock clock;
    SimBackend sim;
    std::unique_ptr<Tavrik> window;
    const bool real_pace;
    // Reports handed to the page under test; a run connects it to the page's link module.
    qint64 delivered = 0;

    explicit SoakRun(bool real_pace = false);
    // "打开设备", then waits until the pages are connected.
    void connect();
    // Counts every report the page's link hands to `module` in `delivered`.
    void count(ModulePage &page, ModuleHandle module);
    // Lets `time` of the adapter's clock pass and everything it sent be taken in.
    void pass(std::chrono::milliseconds time);
    // The same in steps of `step`, with a moment for the device to fetch after each: for a
    // function of the adapter that keeps no more than a few milliseconds of data.
    void pass(std::chrono::milliseconds time, std::chrono::milliseconds step);
    // Waits until no report has arrived for a few milliseconds.
    void settle();
};

// Resident memory of this process in MB.
double ResidentMb();

// The simulated seconds a soak runs: TAVRIK_SOAK_SECONDS, or `fallback`.
int SoakSeconds(int fallback);

// One sample a minute of a long run.
struct SoakSample {
    int minute = 0;
    double resident_mb = 0;
    qint64 held = 0; // what the run keeps in its buffers and tables (items or bytes, per run)
};

// Samples `held()` and the resident memory once a simulated minute while `second()` runs each
// simulated second, and prints each sample under `name`. `by_design` gives the MB of a store
// that grows by design (the CAN table keeps every frame), left out of the resident figure.
QList<SoakSample> Soak(const char *name, int seconds, const std::function<void()> &second,
                       const std::function<qint64()> &held, const std::function<double()> &by_design = {});

// True when the samples after the warm-up (the first half, at least three minutes) stay within
// what the warm-up reached: held at most its maximum (or at most `held_cap` when given, for a
// buffer that is emptied at a limit), resident memory at most `slack_mb` above its maximum.
// Prints the verdict.
bool Flat(const char *name, const QList<SoakSample> &samples, double slack_mb, qint64 held_cap = -1);
