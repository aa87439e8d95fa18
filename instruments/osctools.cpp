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
    table = new ReadoutTable({QStringLiteral("通道"), QStringLiteral("最小值"), QStringLiteral("最大值"),
                              QStringLiteral("平均值"), QStringLiteral("有效值"), QStringLiteral("峰峰值"),
                              QStringLiteral("频率")},
                             [this] { return rows(); }, &page);
    bar = new TriggerBar(ChannelTexts(), true, &page);
    connect(bar, &TriggerBar::changed, this, &OscTools::settingsChanged);
    connect(bar, &TriggerBar::liveAsked, this, &OscTools::backToLive);
    connect(page.plot, &Plot::viewChanged, table, &ReadoutTable::schedule);
    state.setWindow(1000 * page.time_length, 1000 * page.time_length / PreShare);
}

void OscTools::captured(const std::array<int, OscChannels> &appended)
{
    for (int k = 0; k < OscChannels; ++k) {
        if (page.my_channel & (1 << k)) {
            total += appended[size_t(k)];
            break;
        }
    }
    table->schedule();
    if (state.frozen())
        fillWindow();
    const int c = bar->channel();
    if (!state.searching(total) || !(page.my_channel & (1 << c)))
        return;
    const SampleRing &ring = page.my_list[size_t(c)];
    const qint64 base = total - ring.size(); // the sample number of the oldest kept
    const int index = FindTrigger([&ring](int i) { return ring.at(i); }, int(std::max(state.searchFrom() - base, qint64(0))),
                                  ring.size(), bar->level(), bar->edge());
    if (!state.searched(index < 0 ? -1 : base + index, total))
        return;
    if (!state.frozen()) {
        backToLive();
        return;
    }
    held_first = std::max(state.start(), base);
    for (std::vector<double> &values : held)
        values.clear();
    fillWindow();
}

void OscTools::fillWindow()
{
    const qint64 end = std::min(state.start() + state.length(), total);
    for (int k = 0; k < OscChannels; ++k) {
        if (!(page.my_channel & (1 << k)))
            continue;
        const SampleRing &ring = page.my_list[size_t(k)];
        const qint64 base = total - ring.size();
        std::vector<double> &values = held[size_t(k)];
        for (qint64 s = held_first + qint64(values.size()); s < end; ++s) {
            if (s >= base) {
                values.push_back(ring.at(int(s - base)));
                held_changed = true;
            }
        }
    }
}

bool OscTools::drawFrozen()
{
    if (!state.frozen())
        return false;
    if (!held_changed)
        return true;
    if (!page.plot->isVisible()) {
        page.curves_pending = true;
        return true;
    }
    held_changed = false;
    const double offset = double(held_first - state.start()) * OscAxisSpacing;
    QVector<double> keys;
    QVector<double> values;
    Plot::Envelope envelope;
    for (int k = 0; k < OscChannels; ++k) {
        const std::vector<double> &samples = held[size_t(k)];
        if (!(page.my_channel & (1 << k)) || samples.empty())
            continue;
        envelope.reset(page.plot->columnBlock(int(state.length())), int(samples.size()));
        for (double v : samples)
            envelope.append(v);
        envelope.window(int(samples.size()), OscAxisSpacing, [&samples](int i) { return samples[size_t(i)]; }, &keys,
                        &values);
        for (double &key : keys)
            key += offset;
        page.curves[size_t(k)].setPoints(keys, values);
    }
    page.plot->markKey(double(state.pre()) * OscAxisSpacing, QColor(0, 128, 0));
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
    const bool was_frozen = state.frozen() || page.plot->keyMarked();
    state.release();
    for (std::vector<double> &values : held)
        values.clear();
    held_changed = false;
    page.plot->unmarkKey();
    table->schedule();
    if (was_frozen) {
        page.curves_pending = true;
        page.DrawCurves({});
    }
}

QList<QStringList> OscTools::rows() const
{
    const QRectF view = page.plot->ranges();
    QList<QStringList> all;
    for (int k = 0; k < OscChannels; ++k) {
        if (!(page.my_channel & (1 << k)))
            continue;
        // The curve on screen: its samples, and the key of the first.
        std::function<double(int)> valueAt;
        int count = 0;
        double first_key = 0.0;
        if (state.frozen()) {
            const std::vector<double> &samples = held[size_t(k)];
            valueAt = [&samples](int i) { return samples[size_t(i)]; };
            count = int(samples.size());
            first_key = double(held_first - state.start()) * OscAxisSpacing;
        } else {
            const SampleRing &ring = page.my_list[size_t(k)];
            const int m = page.windowLength(k);
            valueAt = [&ring, m](int i) { return ring.windowAt(m, i); };
            count = m;
        }
        const int from = std::max(0, int(std::ceil((view.left() - first_key) / OscAxisSpacing - 1e-9)));
        const int to = std::min(count - 1, int(std::floor((view.right() - first_key) / OscAxisSpacing + 1e-9)));
        QStringList cells{QStringLiteral("通道%1").arg(k)};
        if (to < from) {
            for (int c = 0; c < 6; ++c)
                cells << QStringLiteral("--");
        } else {
            const AnalogReadout r =
                MeasureAnalog([&valueAt, from](int i) { return valueAt(from + i); }, to - from + 1, OscAxisSpacing,
                              VoltsResolution);
            cells << ReadoutVolts(r.min) << ReadoutVolts(r.max) << ReadoutVolts(r.mean) << ReadoutVolts(r.rms)
                  << ReadoutVolts(r.peakToPeak()) << ReadoutFrequency(r.frequency);
        }
        all << cells;
    }
    return all;
}
