// The program's start-up on the simulated adapter, timed as a whole process: from its start until
// its window has been drawn ("tavrik --simulate --quit-when-shown"), with the largest resident
// memory it reached. Beside it, in turn, a bare Qt window (this program with --reference: one
// label, ended the same way, with the program's GL setting) as a yardstick that moves with the
// machine's load, so the ratios stay meaningful on a busy machine. Runs on whatever display the
// environment names (DISPLAY, or QT_QPA_PLATFORM=offscreen). Goals: the window in at most 0.3 s,
// at most 70 MB resident.
//
//     bench_startup [RUNS] [OTHER-TAVRIK...]
//
// RUNS runs of each (9 unless given). Each OTHER-TAVRIK (another build's program, in its own run
// folder) is run in turn with the others and shown beside them, so that two builds are compared
// in one run under the same load.

#include "app/glintegration.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char **environ;

namespace {
// One finished run: wall seconds, the largest resident memory in MB and the processor time in
// seconds (user and system); negative when it failed.
struct Run {
    double seconds = -1;
    double megabytes = -1;
    double cpu_seconds = -1;
};

Run RunOnce(const std::vector<const char *> &command)
{
    std::vector<char *> argv;
    for (const char *word : command)
        argv.push_back(const_cast<char *>(word));
    argv.push_back(nullptr);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9,
            double(usage.ru_maxrss) / 1024.0, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

struct Spread {
    double min, median, max;
};

Spread Of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

void Figure(const char *name, double value, const char *unit, double goal)
{
    if (goal > 0)
        std::printf("FIGURE\t%s\t%.6g\t%s\t<= %g\t%.3g\n", name, value, unit, goal, value / goal);
    else
        std::printf("FIGURE\t%s\t%.6g\t%s\t-\t-\n", name, value, unit);
}

// The machine's load averages over 1, 5 and 15 minutes.
std::string Load()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The yardstick: a bare window with one label, ended after its first paint.
int Reference(int argc, char *argv[])
{
    SkipGlIntegration();
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Tavrik"));
    struct QuitOnPaint : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return false;
        }
    } quitter;
    window.installEventFilter(&quitter);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--reference") == 0)
        return Reference(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    const std::vector<const char *> program{TAVRIK_PROGRAM, "--simulate", "--quit-when-shown"};
    const std::vector<const char *> reference{argv[0], "--reference"};
    std::vector<std::vector<const char *>> others;
    for (int i = 2; i < argc; ++i)
        others.push_back({argv[i], "--simulate", "--quit-when-shown"});

    std::printf("load before: %s\n", Load().c_str());
    std::vector<double> seconds, megabytes, cpu, reference_seconds, reference_megabytes, reference_cpu, time_ratios,
        memory_ratios;
    std::vector<std::vector<double>> other_seconds(others.size()), other_megabytes(others.size()),
        other_cpu(others.size());
    RunOnce(program); // warm-up: the files in the page cache
    RunOnce(reference);
    for (const auto &other : others)
        RunOnce(other);
    for (int i = 0; i < runs; ++i) {
        const Run run = RunOnce(program);
        const Run bare = RunOnce(reference);
        if (run.seconds < 0 || bare.seconds < 0) {
            std::printf("start-up run %d FAILED (%s)\n", i + 1, run.seconds < 0 ? "tavrik" : "reference");
            std::printf("FIGURE\tstart-up, window shown\tFAILED\ts\t<= 0.3\t-\n");
            std::printf("FIGURE\tstart-up, resident memory\tFAILED\tMB\t<= 70\t-\n");
            return 1;
        }
        seconds.push_back(run.seconds);
        megabytes.push_back(run.megabytes);
        cpu.push_back(run.cpu_seconds);
        reference_seconds.push_back(bare.seconds);
        reference_megabytes.push_back(bare.megabytes);
        reference_cpu.push_back(bare.cpu_seconds);
        time_ratios.push_back(run.seconds / bare.seconds);
        memory_ratios.push_back(run.megabytes / bare.megabytes);
        for (size_t k = 0; k < others.size(); ++k) {
            const Run other = RunOnce(others[k]);
            if (other.seconds < 0) {
                std::printf("start-up run %d of %s FAILED\n", i + 1, others[k][0]);
                return 1;
            }
            other_seconds[k].push_back(other.seconds);
            other_megabytes[k].push_back(other.megabytes);
            other_cpu[k].push_back(other.cpu_seconds);
        }
    }
    const auto show = [](const std::string &what, const Spread &s, const char *unit) {
        std::printf("%-40s median %8.3f %s  (min %.3f, max %.3f)\n", what.c_str(), s.median, unit, s.min, s.max);
    };
    std::printf("%d runs of each, in turn; load after: %s\n", runs, Load().c_str());
    show("tavrik --simulate, window shown", Of(seconds), "s ");
    show("tavrik --simulate, resident memory", Of(megabytes), "MB");
    show("tavrik --simulate, processor time", Of(cpu), "s ");
    show("bare Qt window, shown", Of(reference_seconds), "s ");
    show("bare Qt window, resident memory", Of(reference_megabytes), "MB");
    show("bare Qt window, processor time", Of(reference_cpu), "s ");
    show("ratio of window times, pair by pair", Of(time_ratios), "x ");
    show("ratio of memory, pair by pair", Of(memory_ratios), "x ");
    for (size_t k = 0; k < others.size(); ++k) {
        std::printf("%s:\n", others[k][0]);
        show("  window shown", Of(other_seconds[k]), "s ");
        show("  resident memory", Of(other_megabytes[k]), "MB");
        show("  processor time", Of(other_cpu[k]), "s ");
    }
    Figure("start-up, window shown", Of(seconds).median, "s", 0.3);
    Figure("start-up, resident memory", Of(megabytes).median, "MB", 70);
    Figure("start-up, window time against a bare Qt window", Of(time_ratios).median, "x", 0);
    Figure("start-up, memory against a bare Qt window", Of(memory_ratios).median, "x", 0);
    return 0;
}
