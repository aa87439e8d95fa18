/*
 * Finds where a sampled signal crosses a trigger level and keeps the trigger's state between
 * searches: the mode, the window and its pre-trigger part, how far the data were searched and
 * where the last trigger fell.
 */
#include "instruments/trigger.h"

#include <algorithm>

const char *const TriggerModeTexts[4] = {"关闭", "自动", "常规", "单次"};
const char *const TriggerEdgeTexts[3] = {"上升沿", "下降沿", "双边沿"};

bool CrossesLevel(double previous, double value, double level, TriggerEdge edge)
{
    // A sample resting on the level counts as above it: 0.9 then 1.0 at level 1.0 is rising, 1.0
    // then 1.0 is no crossing.
    const bool rising = previous < level && value >= level;
    const bool falling = previous >= level && value < level;
    switch (edge) {
    case TriggerEdge::Rising:
        return rising;
    case TriggerEdge::Falling:
        return falling;
    case TriggerEdge::Either:
        return rising || falling;
    }
    return false;
}

int FindTrigger(const std::function<double(int)> &valueAt, int from, int to, double level, TriggerEdge edge)
{
    // Each sample is compared with the one before, so the search starts at 1 at the earliest; the
    // result is the first crossing in [from, to), or -1.
    from = std::max(from, 1);
    if (from >= to)
        return -1;
    double previous = valueAt(from - 1);
    for (int i = from; i < to; ++i) {
        const double value = valueAt(i);
        if (CrossesLevel(previous, value, level, edge))
            return i;
        previous = value;
    }
    return -1;
}

void TriggerState::setMode(TriggerMode mode)
{
    current = mode;
    release();
}

void TriggerState::setWindow(qint64 length, qint64 pre)
{
    // Length 0 and pre 5 give a window of 1 and before 0.
    window = std::max<qint64>(1, length);
    before = std::clamp<qint64>(pre, 0, window - 1);
}

bool TriggerState::searching(qint64 now) const
{
    if (current == TriggerMode::Off || (current == TriggerMode::Single && fired))
        return false;
    return !frozen() || complete(now);
}

qint64 TriggerState::searchFrom() const
{
    // Not into the window on screen: a trigger inside it would show the same edges again.
    return frozen() ? std::max(looked, start() + window) : looked;
}

bool TriggerState::searched(qint64 position, qint64 now)
{
    // looked moves up to now whether or not a trigger was found, so the next search skips samples
    // already seen.
    looked = std::max(looked, now);
    if (position >= 0) {
        at = position;
        fired = true;
        return true;
    }
    if (current == TriggerMode::Auto && frozen() && now - (start() + window) >= qint64(window * AutoHoldShare)) {
        at = -1;
        return true;
    }
    return false;
}

void TriggerState::release()
{
    at = -1;
    fired = false;
}

void TriggerState::restart()
{
    release();
    looked = 0;
}
