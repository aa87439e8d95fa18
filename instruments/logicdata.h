#pragma once
// What the logic pen computes without widgets: the records of a data report, the sweep that
// turns time stamps into trace points, the texts of the A/B measurement, the nearest trace
// point to a click, and the VCD file of the traces on screen.

#include "link/report.h"

#include <QPointF>
#include <QString>

#include <array>
#include <vector>

constexpr int LogicChannels = 8;
constexpr qint64 sumpoint = 5000000; // counts of 1 µs in one sweep
constexpr int StampPeriod = 50000;   // the adapter's stamp counts 0 … 49,999 µs

// The sweep's time axis: count t at 5 s × t / 4,999,999, computed rather than tabled.
inline double logicx(qint64 t)
{
    return t * 5.0 / (sumpoint - 1);
}

struct LogicRecord {
    int stamp; // µs, at most StampPeriod
    quint8 levels;
};
// The whole 3-byte records of a data report; a trailing partial record is left out.
std::vector<LogicRecord> LogicRecords(const Report &report);

// Where the sweep puts its points.
class LogicTraces
{
public:
    virtual ~LogicTraces() = default;
    virtual void clearAll() = 0;
    virtual void append(int channel, double x, double y) = 0;
};

// The time base and levels of one acquisition.
struct LogicSweep {
    int pre_axialx = 0;
    int mycounter = 0;
    qint64 sumpointnow = 0;
    std::array<int, LogicChannels> initstatesum{};

    void reset();
    // One record: a point per selected channel, two where its level changed.
    void feed(const LogicRecord &record, int mask, LogicTraces &traces);
};

// Channel j is drawn at j when low and j + 0.5 when high.
inline double TraceY(int channel, int level)
{
    return channel + (level ? 0.5 : 0.0);
}

// A time in seconds with its unit: "1.234567s", "0.933000ms" style, microseconds truncated.
QString LogicTimeText(double seconds);

// The label texts of the measurement.
QString FirstPointText(double x_a);
QString SecondPointText(const QString &first, double x_a, double x_b);

// Of the selected channels, the one nearest to y (y cut toward zero; ties to the lower).
int NearestChannel(int mask, double y);
// The index of the point of ascending `keys` nearest to x (ties to the left); -1 when empty.
template <typename KeyAt> int NearestPoint(int size, double x, KeyAt keyAt)
{
    if (size == 0)
        return -1;
    if (x > keyAt(size - 1))
        return size - 1;
    if (x < keyAt(0))
        return 0;
    // The first pair i, i + 1 with keys[i] <= x <= keys[i + 1].
    int low = 0;
    int high = size - 1; // keys[high] >= x
    while (low < high) {
        const int mid = (low + high) / 2;
        if (keyAt(mid) >= x)
            high = mid;
        else
            low = mid + 1;
    }
    if (high == 0)
        return 0;
    const int i = high - 1;
    return x - keyAt(i) <= keyAt(high) - x ? i : high;
}

// The traces of the selected channels as a VCD file with a 1 µs timescale, ending at the
// capture's end `end` (counts of the sweep). Each wire has one value at #0: its level at the
// sweep's start, or, when its trace starts with an edge at 0, the level after it. A time
// with several points of one wire writes the last.
QByteArray LogicVcd(const std::array<std::vector<QPointF>, LogicChannels> &traces, int mask, qint64 end);

// The check-box label of bit j: the labels skip 4 ("通道5" is bit 4).
int LabelNumber(int channel);
