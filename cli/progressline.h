#pragma once
// The progress of a job as standard error shows it: on a terminal a bar with the bytes done,
// the rate and the time left, redrawn in place; elsewhere (a log, a pipe) a plain line at each
// new tenth.

#include <QString>

struct ProgressState {
    QString stage;      // what the job does now: "write", "verify", ...
    qint64 done = 0;    // bytes of the stage done
    qint64 total = 0;   // bytes of the stage; 0 while unknown
    qint64 elapsed_ms = 0;
};

// "write  [#########           ]  45%  471859/1048576 B  52.1 KB/s  0:11 left", `width` the bar's
// characters. The rate and the time left are left out until there is a rate to tell.
QString ProgressBarLine(const ProgressState &state, int width = 24);
// "write 40%".
QString ProgressPlainLine(const ProgressState &state);
// The whole percent done, 0 while the total is unknown, never above 100.
int ProgressPercent(const ProgressState &state);
