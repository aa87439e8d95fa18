// The program's start-up on the simulated adapter, timed as a whole process: from its start until
// its window has been drawn ("tavrik --simulate --quit-when-shown"), with the largest resident
// memory it reached. Beside it, in turn, a bare Qt window (this program with --reference: one
// label, ended the same way) as a yardstick that moves with the machine's load, so the ratios stay
// meaningful on a busy machine. Runs on whatever display the environment names (DISPLAY, or
// QT_QPA_PLATFORM=offscreen). Goals: the window in at most 0.3 s, at most 70 MB resident.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char **environ;

namespace {
// One finished run: wall seconds and the largest resident memory in MB; negative when it failed.
struct Run {
    double seconds = -1;
    double megabytes = -1;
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
    return {double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9,
            double(usage.ru_maxrss) / 1024.0};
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

// The yardstick: a bare window with one label, ended after its first paint.
int Reference(int argc, char *argv[])
{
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

    std::vector<double> seconds, megabytes, reference_seconds, reference_megabytes, time_ratios, memory_ratios;
    RunOnce(program); // warm-up: the files in the page cache
    RunOnce(reference);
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
        reference_seconds.push_back(bare.seconds);
        reference_megabytes.push_back(bare.megabytes);
        time_ratios.push_back(run.seconds / bare.seconds);
        memory_ratios.push_back(run.megabytes / bare.megabytes);
    }
    const auto show = [](const char *what, const Spread &s, const char *unit) {
        std::printf("%-40s median %8.3f %s  (min %.3f, max %.3f)\n", what, s.median, unit, s.min, s.max);
    };
    std::printf("%d runs of each, in turn\n", runs);
    show("tavrik --simulate, window shown", Of(seconds), "s ");
    show("tavrik --simulate, resident memory", Of(megabytes), "MB");
    show("bare Qt window, shown", Of(reference_seconds), "s ");
    show("bare Qt window, resident memory", Of(reference_megabytes), "MB");
    show("ratio of window times, pair by pair", Of(time_ratios), "x ");
    show("ratio of memory, pair by pair", Of(memory_ratios), "x ");
    Figure("start-up, window shown", Of(seconds).median, "s", 0.3);
    Figure("start-up, resident memory", Of(megabytes).median, "MB", 70);
    Figure("start-up, window time against a bare Qt window", Of(time_ratios).median, "x", 0);
    Figure("start-up, memory against a bare Qt window", Of(memory_ratios).median, "x", 0);
    return 0;
}
