/*
 * Computes the measurements behind the readouts, reading samples through callbacks: analog min,
 * max, mean, RMS and frequency; logic edges, period and duty over a range of counts; min, max and
 * mean over an index span; and unit-scaled texts for each value. The frequency comes from upward
 * crossings of the mean with hysteresis.
 */
#include "instruments/readouts.h"

#include "instruments/visensordata.h"

#include <algorithm>
#include <cmath>
#include <vector>

AnalogReadout MeasureAnalog(const std::function<double(int)> &valueAt, int count, double spacing, double resolution)
{
    AnalogReadout r;
    r.count = count;
    // With no samples, the readout carries only its count.
    if (count <= 0)
        return r;
    double sum = 0.0, squares = 0.0;
    r.min = r.max = valueAt(0);
    for (int i = 0; i < count; ++i) {
        const double v = valueAt(i);
        r.min = std::min(r.min, v);
        r.max = std::max(r.max, v);
        sum += v;
        squares += v * v;
    }
    r.mean = sum / count;
    r.rms = std::sqrt(squares / count);

    // The hysteresis is a tenth of peak-to-peak, but never less than one converter step. A 0 to
    // 3.3 V signal with mean 1.65 counts a rise only after it has gone below 1.32 and then reached
    // 1.98.
    const double h = std::max(r.peakToPeak() / 10.0, resolution);
    bool below = false;   // has been under mean − h since the last crossing counted
    double passed = -1.0; // time of the latest upward pass of the mean
    double first = 0.0, last = 0.0;
    int crossings = 0;
    double previous = valueAt(0);
    for (int i = 0; i < count; ++i) {
        const double v = valueAt(i);
        if (v < r.mean - h)
            below = true;
        // The crossing time is interpolated linearly: 1.0 at i − 1 and 2.0 at i with mean 1.65
        // gives i − 1 + 0.65 samples, times `spacing`.
        if (i > 0 && previous < r.mean && v >= r.mean)
            passed = (i - 1 + (r.mean - previous) / (v - previous)) * spacing;
        // A counted rise is timed at the latest pass of the mean, not at the sample that cleared
        // the band.
        if (below && passed >= 0 && v >= r.mean + h) {
            if (crossings++ == 0)
                first = passed;
            last = passed;
            below = false;
        }
        previous = v;
    }
    // There is one period between each pair of counted rises: 5 rises from 0.1 s to 0.5 s give 4 /
    // 0.4 = 10 Hz.
    if (crossings >= 2 && last > first)
        r.frequency = (crossings - 1) / (last - first);
    return r;
}

LogicReadout MeasureLogic(int size, const std::function<qint64(int)> &countAt, const std::function<int(int)> &levelAt,
                          qint64 from, qint64 to)
{
    LogicReadout r;
    // The first point at or after `from`.
    int low = 0, high = size;
    // This lower-bound binary search relies on `countAt` rising with the index.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (countAt(mid) < from)
            low = mid + 1;
        else
            high = mid;
    }
    std::vector<qint64> rises;
    // The loop starts at index 1 or later because each point is compared with the one before it.
    // Edges are counted only up to `to`.
    for (int i = std::max(low, 1); i < size && countAt(i) <= to; ++i) {
        if (levelAt(i) == levelAt(i - 1))
            continue;
        ++r.edges;
        if (levelAt(i))
            rises.push_back(countAt(i));
    }
    // Fewer than two rises leave the period and duty at their defaults, while the edge count is
    // kept.
    if (rises.size() < 2)
        return r;
    const qint64 start = rises.front();
    const qint64 end = rises.back();
    qint64 high_time = 0;
    // The level between points i − 1 and i is that of point i − 1. High stretches are clipped to
    // the span from the first rise to the last.
    for (int i = std::max(low, 1); i < size && countAt(i - 1) < end; ++i) {
        if (!levelAt(i - 1))
            continue;
        const qint64 a = std::max(countAt(i - 1), start);
        const qint64 b = std::min(countAt(i), end);
        if (b > a)
            high_time += b - a;
    }
    // Rises at counts 0, 1000 and 2000 give 1000 per period, scaled by 1e-6 to 0.001 s.
    r.period = double(end - start) / double(rises.size() - 1) * 1e-6;
    r.duty = double(high_time) / double(end - start);
    return r;
}

SpanStats MeasureSpan(const std::function<double(int)> &valueAt, int a, int b)
{
    // The span is inclusive, whichever order its ends are given in.
    if (a > b)
        std::swap(a, b);
    SpanStats s;
    s.min = s.max = valueAt(a);
    double sum = 0.0;
    for (int i = a; i <= b; ++i) {
        const double v = valueAt(i);
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
        sum += v;
    }
    s.mean = sum / (b - a + 1);
    return s;
}

QString ViSpanLine(const std::function<double(int)> &volts, const std::function<double(int)> &microamps, int a, int b)
{
    const SpanStats v = MeasureSpan(volts, a, b);
    const SpanStats i = MeasureSpan(microamps, a, b);
    // Power is taken per sample as volts × microamps, before the statistics.
    const SpanStats p = MeasureSpan([&](int k) { return volts(k) * microamps(k); }, a, b);
    return QStringLiteral("电压：最小 %1 最大 %2 平均 %3 电流：最小 %4 最大 %5 平均 %6 功率：最小 %7 最大 %8 平均 %9")
        .arg(MeasureVoltageText(v.min), MeasureVoltageText(v.max), MeasureVoltageText(v.mean),
             MeasureCurrentText(i.min), MeasureCurrentText(i.max), MeasureCurrentText(i.mean), PowerText(p.min),
             PowerText(p.max), PowerText(p.mean));
}

QString ReadoutVolts(double volts)
{
    // Magnitudes of 1 or more are shown in volts: 3.3 gives "3.3000V", and 0.05 gives "50.0mV".
    if (std::fabs(volts) >= 1.0)
        return QString::asprintf("%.4fV", volts);
    return QString::asprintf("%.1fmV", volts * 1000.0);
}

QString ReadoutFrequency(double hertz)
{
    // A frequency of zero or below, as when no crossing was found, reads "--".
    if (hertz <= 0)
        return QStringLiteral("--");
    if (hertz >= 1000.0)
        return QString::asprintf("%.4fkHz", hertz / 1000.0);
    return QString::asprintf("%.4fHz", hertz);
}

QString ReadoutPeriod(double seconds)
{
    if (seconds <= 0)
        return QStringLiteral("--");
    // 0.0025 s gives "2.500ms".
    if (seconds >= 1.0)
        return QString::asprintf("%.6fs", seconds);
    if (seconds >= 1e-3)
        return QString::asprintf("%.3fms", seconds * 1e3);
    return QString::asprintf("%.1fus", seconds * 1e6);
}

QString ReadoutDuty(double share, double period)
{
    // Duty is shown only alongside a measured period: a share of 0.25 gives "25.0%".
    if (period <= 0)
        return QStringLiteral("--");
    return QString::asprintf("%.1f%%", share * 100.0);
}
