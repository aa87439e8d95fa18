#pragma once
// What the ADC page computes without widgets: the samples of a data report, the buffers of the
// newest 60,000 values, the time axis, the cursor read-out and the CSV of what is on screen.

#include "link/report.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

constexpr int OscBufferLength = 60000; // values kept per channel: 60 s at 1000 per second
constexpr int OscChannels = 4;

// Sample i of a display window is drawn at hor_axis(i): 60,000 values from 0 to 60 s.
constexpr double OscAxisSpacing = 60.0 / (OscBufferLength - 1);
inline double hor_axis(int i)
{
    return i * OscAxisSpacing;
}

// Number of channels selected in a mask of channels 0 … 3.
int ChannelCount(int mask);

// The bytes of a data report that carry samples: the declared count, cut to what the report
// holds, rounded down to whole groups of one 16-bit sample per selected channel. Empty when
// the count is not hexadecimal.
QByteArray OscPayload(const Report &report, int channel_counter);

// A big-endian count of 0.1 mV.
inline double SampleVolts(quint8 high, quint8 low)
{
    return ((high << 8) | low) / 10000.0;
}

// The newest OscBufferLength values of a channel, oldest first.
class SampleRing
{
public:
    SampleRing() { values.reserve(OscBufferLength); }
    void append(double value);
    void clear();
    int size() const { return int(values.size()); }
    bool isEmpty() const { return values.empty(); }
    // Value i, counted from the oldest kept.
    double at(int i) const { return values[size_t((start + i) % OscBufferLength)]; }
    // Value i of the window of the newest m values.
    double windowAt(int m, int i) const { return at(size() - m + i); }

private:
    std::vector<double> values;
    int start = 0; // index of the oldest value once the ring is full
};

// The value text of the cursor: "3.3V", "6.5535V", "2.0V" above 1 V, "50.0mV", "1000.0mV" else.
QString GetShowY(double v);

// The cursor read-out over the windows of m values (m may differ per channel; 0 = nothing on
// screen for that channel). The pointer is at data coordinates (x, y).
struct CursorPick {
    int channel = -1; // -1: no window to read
    double fraction = 0.0;
    double time = 0.0;
    double value = 0.0;
    QString text() const; // "[%0.3fs, %s]"
};
CursorPick PickCursor(const std::array<const SampleRing *, OscChannels> &buffers,
                      const std::array<int, OscChannels> &window, double x, double y);

// The windows on screen as CSV: a header, then per row the time in s and one column of volts
// for each channel with a window; only the rows of window indexes first … last - 1.
QByteArray OscCsv(const std::array<const SampleRing *, OscChannels> &buffers,
                  const std::array<int, OscChannels> &window, int first = 0, int last = OscBufferLength);
