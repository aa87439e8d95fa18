/*
 * Keeps the ADC page's software trigger and readout table in step with the decoded samples.
 * `captured` advances the running sample number `total`, lets `TriggerState` decide when to
 * search, runs `FindTrigger` over the trigger channel's ring and, once a window is held, copies
 * its samples into `held` as they arrive. `drawFrozen` plots that copy with the trigger marked,
 * and `backToLive` drops it and redraws the live curves. `shown` and `shownLength` choose between
 * `held` and the live rings, so `rows` reads whichever window is on screen.
 */
#include "instruments/osctools.h"

#include "instruments/osc.h"
#include "instruments/readouts.h"
#include "instruments/readouttable.h"
#include "instruments/triggerbar.h"

#include <QComboBox>
#include <QPushButton>

#include <cmath>

namespace {
constexpr double VoltsResolution = 0.0001; // one count of the converter
constexpr int PreShare = 10;               // a tenth of the triggered window comes before the trigger

QStringList ChannelTexts()
{
    QStringList texts;
    for (int k = 0; k < OscChannels; ++k)
        texts << QStringLiteral("通道%1").arg(k);
    return texts;
}
} // namespace

OscTools::OscTools(OSC &page) : QObject(&page), page(page)
{
    table = new ReadoutTable(
        {QStringLiteral("通道"), QStringLiteral("最小值"), QStringLiteral("最大值"), QStringLiteral("平均值"),
         QStringLiteral("有效值"), QStringLiteral("峰峰值"), QStringLiteral("频率")},
        [this] { return rows(); }, &page);
    bar = new TriggerBar(ChannelTexts(), true, &page);
    connect(bar, &TriggerBar::changed, this, &OscTools::settingsChanged);
    connect(bar, &TriggerBar::liveAsked, this, &OscTools::backToLive);
    connect(page.plot, &Plot::viewChanged, table, &ReadoutTable::schedule);
    // The window is counted in samples at 1000 per second: a `time_length` of 5 gives 5000
    // samples, 500 of them before the trigger.
    state.setWindow(1000 * page.time_length, 1000 * page.time_length / PreShare);
}

void OscTools::captured(const std::array<int, OscChannels> &appended)
{
    // `total` advances by the count of the lowest-numbered selected channel only, so sample
    // numbers follow that channel.
    for (int k = 0; k < OscChannels; ++k) {
        if (page.my_channel & (1 << k)) {
            total += appended[size_t(k)];
            break;
        }
    }
    table->schedule();
    // New arrivals are copied into an already held window before any search, so a held window
    // keeps growing up to its length.
    if (state.frozen())
        fillWindow();
    const int c = bar->channel();
    // No search happens unless the state asks for one at this `total` and the trigger channel is
    // part of the capture.
    if (!state.searching(total) || !(page.my_channel & (1 << c)))
        return;
    const SampleRing &ring = page.my_list[size_t(c)];
    // With `total` 70000 and a full ring of 60000, `base` is 10000, so ring index i is sample
    // 10000 + i.
    const qint64 base = total - ring.size(); // the sample number of the oldest kept
    // The search resumes at `searchFrom` turned into a ring index, clamped to 0 when that sample
    // has already left the ring.
    const int index =
        FindTrigger([&ring](int i) { return ring.at(i); }, int(std::max(state.searchFrom() - base, qint64(0))),
                    ring.size(), bar->level(), bar->edge());
    // A hit is passed on as a sample number and a miss as -1. The method returns unless the state
    // reports the search as settled.
    if (!state.searched(index < 0 ? -1 : base + index, total))
        return;
    // A settled search that did not freeze the state leaves no window to hold.
    if (!state.frozen()) {
        backToLive();
        return;
    }
    // The held window cannot start before the oldest sample still in the ring.
    held_first = std::max(state.start(), base);
    for (SampleRing &values : held)
        values.clear();
    fillWindow();
}

void OscTools::fillWindow()
{
    // The copy stops at the samples that have arrived so far.
    const qint64 end = std::min(state.start() + state.length(), total);
    for (int k = 0; k < OscChannels; ++k) {
        if (!(page.my_channel & (1 << k)))
            continue;
        const SampleRing &ring = page.my_list[size_t(k)];
        const qint64 base = total - ring.size();
        SampleRing &values = held[size_t(k)];
        // Starting at `held_first` plus what is already held means each call appends only new
        // samples. Samples no longer in the ring are skipped.
        for (qint64 s = held_first + values.size(); s < end; ++s) {
            if (s >= base) {
                values.append(ring.at(int(s - base)));
                held_changed = true;
            }
        }
    }
}

bool OscTools::drawFrozen()
{
    if (!state.frozen())
        return false;
    // Returning true with nothing new keeps the caller from drawing the live curves over the held
    // ones.
    if (!held_changed)
        return true;
    // A hidden plot defers the drawing. `held_changed` stays set so a later call still replots.
    if (!page.plot->isVisible()) {
        page.curves_pending = true;
        return true;
    }
    held_changed = false;
    QVector<double> keys;
    QVector<double> values;
    Plot::Envelope envelope;
    for (int k = 0; k < OscChannels; ++k) {
        const SampleRing &samples = held[size_t(k)];
        if (!(page.my_channel & (1 << k)) || samples.isEmpty())
            continue;
        envelope.reset(page.plot->columnBlock(int(state.length())), samples.size());
        for (int i = 0; i < samples.size(); ++i)
            envelope.append(samples.at(i));
        envelope.window(
            samples.size(), OscAxisSpacing, [&samples](int i) { return samples.at(i); }, &keys, &values);
        page.curves[size_t(k)].setPoints(keys, values);
    }
    // The mark sits at the trigger's offset in the window: trigger 10500 with `held_first` 10000
    // gives 500 × spacing, about 0.5 s.
    page.plot->markKey(double(state.trigger() - held_first) * OscAxisSpacing, QColor(0, 128, 0));
    page.plot->requestCurvesReplot();
    table->schedule();
    return true;
}

void OscTools::cleared()
{
    backToLive();
}

void OscTools::durationChanged()
{
    state.setWindow(1000 * page.time_length, 1000 * page.time_length / PreShare);
    backToLive();
}

void OscTools::settingsChanged()
{
    state.setMode(bar->mode());
    backToLive();
}

void OscTools::backToLive()
{
    // A key mark left on the plot also counts, so leaving the held view always clears it and
    // redraws.
    const bool was_frozen = state.frozen() || page.plot->keyMarked();
    state.release();
    for (SampleRing &values : held)
        values.clear();
    held_changed = false;
    page.plot->unmarkKey();
    table->schedule();
    // The live curves are redrawn only when a held view is being left.
    if (was_frozen) {
        page.curves_pending = true;
        page.DrawCurves({});
    }
}

const SampleRing &OscTools::shown(int k) const
{
    return state.frozen() ? held[size_t(k)] : page.my_list[size_t(k)];
}

int OscTools::shownLength(int k) const
{
    return state.frozen() ? held[size_t(k)].size() : page.windowLength(k);
}

QList<QStringList> OscTools::rows() const
{
    const QRectF view = page.plot->ranges();
    QList<QStringList> all;
    for (int k = 0; k < OscChannels; ++k) {
        if (!(page.my_channel & (1 << k)))
            continue;
        const SampleRing &ring = shown(k);
        const int count = shownLength(k);
        // The 1e-9 tolerance keeps a sample lying on a bound inside the range despite rounding. A
        // left edge of 0.5 s gives 499.99… and ceils to index 500.
        const int from = std::max(0, int(std::ceil(view.left() / OscAxisSpacing - 1e-9)));
        const int to = std::min(count - 1, int(std::floor(view.right() / OscAxisSpacing + 1e-9)));
        QStringList cells{QStringLiteral("通道%1").arg(k)};
        // When the range holds no sample, each of the six value cells reads "--".
        if (to < from) {
            for (int c = 0; c < 6; ++c)
                cells << QStringLiteral("--");
        } else {
            // `windowAt(count, …)` reads index `from + i` of the window of the newest `count`
            // values, the same window the plot shows.
            const AnalogReadout r =
                MeasureAnalog([&ring, count, from](int i) { return ring.windowAt(count, from + i); }, to - from + 1,
                              OscAxisSpacing, VoltsResolution);
            cells << ReadoutVolts(r.min) << ReadoutVolts(r.max) << ReadoutVolts(r.mean) << ReadoutVolts(r.rms)
                  << ReadoutVolts(r.peakToPeak()) << ReadoutFrequency(r.frequency);
        }
        all << cells;
    }
    return all;
}
