#pragma once
// The one machine-readable line a benchmark prints per figure (see bench/README.md); `make bench`
// gathers these lines into one table.

#include <cstdio>

namespace bench {

enum Goal { AtMost, AtLeast };

inline void Figure(const char *name, double value, const char *unit, Goal goal, double target)
{
    std::printf("FIGURE\t%s\t%.6g\t%s\t%s %g\t%.3g\n", name, value, unit, goal == AtMost ? "<=" : ">=", target,
                value / target);
    std::fflush(stdout);
}

// A figure without a goal, shown for reference.
inline void Figure(const char *name, double value, const char *unit)
{
    std::printf("FIGURE\t%s\t%.6g\t%s\t-\t-\n", name, value, unit);
    std::fflush(stdout);
}

// A figure that could not be measured.
inline void Failed(const char *name, const char *unit, Goal goal, double target)
{
    std::printf("FIGURE\t%s\tFAILED\t%s\t%s %g\t-\n", name, unit, goal == AtMost ? "<=" : ">=", target);
    std::fflush(stdout);
}

// A figure without a goal that could not be measured.
inline void Failed(const char *name, const char *unit)
{
    std::printf("FIGURE\t%s\tFAILED\t%s\t-\t-\n", name, unit);
    std::fflush(stdout);
}

} // namespace bench
