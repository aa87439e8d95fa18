#pragma once
// The software trigger of the stream pages: where a channel crosses a level, and which window
// the display holds. Positions are sample numbers (the ADC) or µs counts (the logic pen),
// counted from the start of the capture. No widgets.

#include <QString>
#include <QtGlobal>

#include <functional>

enum class TriggerEdge { Rising, Falling, Either };
// Off: the live view. Auto: triggered windows, and the live view when none comes for a while.
// Normal: the newest triggered window stays until the next one. Single: the first triggered
// window stays until the user goes back to the live view.
enum class TriggerMode { Off, Auto, Normal, Single };

// The choices as the trigger bar lists them, in this order.
extern const char *const TriggerModeTexts[4]; // "关闭", "自动", "常规", "单次"
extern const char *const TriggerEdgeTexts[3]; // "上升沿", "下降沿", "双边沿"

// Whether the step from `previous` to `value` crosses `level`: rising when it goes from below
// the level to at or above it, falling the reverse.
bool CrossesLevel(double previous, double value, double level, TriggerEdge edge);
// The first i in [max(from, 1), to) where the step from i − 1 to i crosses; -1 when none.
int FindTrigger(const std::function<double(int)> &valueAt, int from, int to, double level, TriggerEdge edge);

// Which window the display holds: none (live), or `length` positions of which `pre` come before
// the trigger. A new trigger is looked for only after the window on screen is complete.
class TriggerState
{
public:
    void setMode(TriggerMode mode);
    TriggerMode mode() const { return current; }
    void setWindow(qint64 length, qint64 pre);
    qint64 length() const { return window; }
    qint64 pre() const { return before; }
    // Auto: back to the live view once this much has passed after a complete window with no
    // trigger since.
    static constexpr double AutoHoldShare = 0.5; // of the window

    bool frozen() const { return at >= 0; }
    qint64 trigger() const { return at; }
    qint64 start() const { return at - before; } // of the window on screen
    bool complete(qint64 now) const { return frozen() && start() + window <= now; }

    // Whether to look for a trigger now that the capture reached `now`, and from where.
    bool searching(qint64 now) const;
    qint64 searchFrom() const;
    // A trigger at `position` (or none, -1) after a search up to `now`; true when the display
    // changes (a new window, or back to the live view).
    bool searched(qint64 position, qint64 now);
    // Back to the live view; a single trigger is armed again.
    void release();
    // A new capture: live, armed, searching from its start.
    void restart();

private:
    TriggerMode current = TriggerMode::Off;
    qint64 window = 1;
    qint64 before = 0;
    qint64 at = -1;
    qint64 looked = 0;  // searched up to here
    bool fired = false; // single: a window was taken
};
