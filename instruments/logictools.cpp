/*
 * Sits between the logic sweep and the live traces. Each point handed to append goes on to the
 * watched LogicTraces. While a trigger mode is on, the point is also placed on a capture-wide µs
 * count (sweeps × sumpoint plus its own count), so the edge search and the held window share one
 * time line. take copies the part of the live sweep before a trigger, append adds the rest up to
 * the window's end, and captured switches the plot between held and live curves once per paint
 * pass. watch must come before any append or clearAll, since both go through live.
 */
#include "instruments/logictools.h"

#include "instruments/logic.h"
#include "instruments/readouts.h"
#include "instruments/readouttable.h"
#include "instruments/triggerbar.h"

#include <QPushButton>

#include <cmath>

namespace {
// Divides the window length in backToLive: a window of 1,000,000 counts keeps 100,000 of them
// before the trigger.
constexpr int PreShare = 10; // a tenth of the triggered window comes before the trigger

// The sweep time of a trace point in µs counts.
qint64 CountAt(double x)
{
    // The inverse of logicx, rounded to the nearest count so that a key made by logicx(t) comes
    // back as t despite floating error; x = 5.0 gives 4,999,999.
    return std::llround(x * (sumpoint - 1) / 5.0);
}

int LevelAt(int channel, double y)
{
    return y - channel > 0.25 ? 1 : 0;
}

// Names for the trigger bar, numbered through LabelNumber so they match the channel check boxes.
QStringList ChannelTexts()
{
    QStringList texts;
    for (int j = 0; j < LogicChannels; ++j)
        texts << QStringLiteral("通道%1").arg(LabelNumber(j));
    return texts;
}
} // namespace

LogicTools::LogicTools(LOGIC &page) : QObject(&page), page(page)
{
    table = new ReadoutTable(
        {QStringLiteral("通道"), QStringLiteral("频率"), QStringLiteral("周期"), QStringLiteral("占空比"),
         QStringLiteral("边沿数")},
        [this] { return rows(); }, &page);
    bar = new TriggerBar(ChannelTexts(), false, &page);
    // One held curve per channel, in the live channel's colour, so a frozen window can be drawn in
    // place of the traces.
    for (int j = 0; j < LogicChannels; ++j)
        held[size_t(j)] = page.plot->addCurve(LOGIC::channelColours[j]);
    connect(bar, &TriggerBar::changed, this, &LogicTools::settingsChanged);
    connect(bar, &TriggerBar::liveAsked, this, &LogicTools::backToLive);
    // The readout range comes from the view or the markers, so both a view change and a click make
    // the table measure again.
    connect(page.plot, &Plot::viewChanged, table, &ReadoutTable::schedule);
    connect(page.plot, &Plot::mouseClicked, table, &ReadoutTable::schedule); // the A/B markers
}

LogicTraces &LogicTools::watch(LogicTraces &traces)
{
    live = &traces;
    return *this;
}

void LogicTools::clearAll()
{
    // A clear starts a new sweep, so the points that follow get positions one sumpoint further on.
    ++sweeps;
    live->clearAll();
}

void LogicTools::append(int channel, double x, double y)
{
    live->append(channel, x, y);
    if (state.mode() == TriggerMode::Off) // the live view: nothing held, nothing looked for
        return;
    // Example: in the third sweep (sweeps = 2), x = 1.0 gives CountAt = llround(999,999.8) =
    // 1,000,000, so position = 11,000,000.
    const qint64 position = sweeps * sumpoint + CountAt(x);
    // Points of every channel before the window's end join the held curves, shifted so that
    // state.start() falls at x 0; later points are dropped.
    if (state.frozen() && position < state.start() + state.length()) {
        held[size_t(channel)].append(logicx(position - state.start()), y);
        held_changed = true;
    }
    // Only the trigger channel feeds the edge search; the other channels only added to the held
    // window above.
    if (channel != trigger_channel)
        return;
    const int level = LevelAt(channel, y);
    const int previous = previous_level;
    previous_level = level;
    // The first point after a restart or a settings change only records its level, since an edge
    // needs two points; points outside the search range are skipped the same way.
    if (previous < 0 || !state.searching(position) || position < state.searchFrom())
        return;
    // searched gets the position only for an edge in the chosen direction across 0.5, else -1.
    // Only a true answer goes on: a frozen state takes the window here, otherwise the view returns
    // to live.
    const bool edge = CrossesLevel(previous, level, 0.5, trigger_edge);
    if (!state.searched(edge ? position : -1, position))
        return;
    if (state.frozen())
        take(position);
    else
        backToLive();
}

void LogicTools::take(qint64 position)
{
    // What the live traces of this sweep hold from the window's start up to the trigger; the
    // channels after the trigger channel get their points at the trigger's time as they come.
    const qint64 start = position - state.pre();
    // Trace keys count from the current sweep's start, so the sweep's base is added before they
    // are compared with the trigger position. With pre 100,000 and a trigger at 300,000, points at
    // 200,000 … 300,000 are copied to x 0 … 0.1 s.
    const qint64 sweep_start = sweeps * sumpoint;
    for (int j = 0; j < LogicChannels; ++j) {
        Plot::Curve &curve = held[size_t(j)];
        curve.clear();
        // Unselected channels keep an empty held curve.
        if (!(page.my_logicchannel & (1 << j)))
            continue;
        const Plot::Curve &trace = page.traces[size_t(j)];
        for (int i = 0; i < trace.size(); ++i) {
            const qint64 at = sweep_start + CountAt(trace.keyAt(i));
            if (at >= start && at <= position)
                curve.append(logicx(at - start), trace.valueAt(i));
        }
    }
    held_changed = true;
}

void LogicTools::captured()
{
    // The readouts are scheduled on every pass because the traces grew. Visibility and the mark
    // change only when take, a frozen append or backToLive touched the held curves.
    table->schedule();
    if (!held_changed)
        return;
    held_changed = false;
    for (int j = 0; j < LogicChannels; ++j) {
        page.traces[size_t(j)].setVisible(!state.frozen());
        held[size_t(j)].setVisible(state.frozen());
    }
    // The green mark at logicx(pre) shows the trigger's time inside the held window.
    if (state.frozen())
        page.plot->markKey(logicx(state.pre()), QColor(0, 128, 0));
    else
        page.plot->unmarkKey();
    page.plot->requestReplot();
}

void LogicTools::restart()
{
    // Positions restart at sweep 0 and the last level is forgotten, so no edge is ever found
    // across two captures.
    sweeps = 0;
    previous_level = -1;
    state.restart();
    backToLive();
}

void LogicTools::settingsChanged()
{
    state.setMode(bar->mode());
    trigger_channel = bar->channel();
    trigger_edge = bar->edge();
    // The new trigger channel's first point must not be compared with the old channel's level.
    previous_level = -1;
    backToLive();
}

void LogicTools::backToLive()
{
    // The next window is as wide as the view now.
    const QRectF view = page.plot->ranges();
    // The window spans the visible width: a view 0.5 s wide gives llround(499,999.9) = 500,000
    // counts and a pre of 50,000. The minimum of 2 still yields a window for a zero-width view.
    const qint64 length = std::max<qint64>(CountAt(view.width()), 2);
    state.setWindow(length, length / PreShare);
    state.release();
    // The held curves are emptied and marked changed, so the captured call right after shows the
    // live traces again and removes the mark.
    for (Plot::Curve &curve : held)
        curve.clear();
    held_changed = true;
    captured();
}

const Plot::Curve &LogicTools::shown(int channel) const
{
    return state.frozen() ? held[size_t(channel)] : page.traces[size_t(channel)];
}

QList<QStringList> LogicTools::rows() const
{
    const QRectF view = page.plot->ranges();
    qint64 from = CountAt(view.left());
    qint64 to = CountAt(view.right());
    // Exactly two marker points replace the view range; min and max make the click order
    // irrelevant.
    if (page.marker_curve.size() == 2) {
        from = CountAt(std::min(page.marker_curve.keyAt(0), page.marker_curve.keyAt(1)));
        to = CountAt(std::max(page.marker_curve.keyAt(0), page.marker_curve.keyAt(1)));
    }
    QList<QStringList> all;
    for (int j = 0; j < LogicChannels; ++j) {
        if (!(page.my_logicchannel & (1 << j)))
            continue;
        const Plot::Curve &curve = shown(j);
        // MeasureLogic reads the curve through the two lambdas: keys become counts again, and y
        // values become levels with this channel's offset.
        const LogicReadout r = MeasureLogic(
            curve.size(), [&curve](int i) { return CountAt(curve.keyAt(i)); },
            [&curve, j](int i) { return LevelAt(j, curve.valueAt(i)); }, from, to);
        all << QStringList{QStringLiteral("通道%1").arg(LabelNumber(j)), ReadoutFrequency(r.frequency()),
                           ReadoutPeriod(r.period), ReadoutDuty(r.duty, r.period), QString::number(r.edges)};
    }
    return all;
}
