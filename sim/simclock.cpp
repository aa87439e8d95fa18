/*
 * Provides the steady clock as one shared instance, and a manual clock kept in one atomic
 * nanosecond count.
 */
#include "sim/simclock.h"

#include <thread>

namespace {
class SteadyClock : public SimClock
{
public:
    std::chrono::nanoseconds now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }

    void waitUntil(std::chrono::nanoseconds until) override
    {
        // `until` is taken as steady-clock time since its epoch, the same base that now() returns.
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(until)));
    }
};
} // namespace

SimClock &SimClock::real()
{
    static SteadyClock steady;
    return steady;
}

std::chrono::nanoseconds SimManualClock::now() const
{
    return std::chrono::nanoseconds(time.load());
}

void SimManualClock::waitUntil(std::chrono::nanoseconds until)
{
    // Another thread may move the clock meanwhile; it only ever moves forward.
    qint64 seen = time.load();
    // The time moves up to `until` only while it is still behind; a failed exchange reloads
    // `seen`, so a later time set by another thread ends the loop.
    while (seen < until.count() && !time.compare_exchange_weak(seen, until.count())) {
    }
}

void SimManualClock::advance(std::chrono::nanoseconds step)
{
    time += step.count();
}
