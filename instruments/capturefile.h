#pragma once
// Captures of the stream pages saved whole and read back. The ADC's and the power monitor's
// are CSV files with a time column, their settings in '#' comment lines that spreadsheet and
// plotting tools skip; the logic pen's is a VCD file with its settings in a $comment. The
// readers also take what other tools write in these formats: a CSV whose first column is the
// time in seconds (at any sample rate: it is taken again at 1000 samples per second), a VCD
// with several scopes, any timescale, identifiers of several characters and $dumpvars blocks.
// What a page cannot show is left out with a note for the user; a file that cannot be read is
// refused with the number of the line at fault.

#include "instruments/logicdata.h"
#include "instruments/oscdata.h"
#include "instruments/visensordata.h"

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

struct CaptureError {
    int line = 0; // 1-based; 0 when the fault is not on one line
    QString reason;
    QString text() const; // "第3行: 时间不是数字" (the reason alone without a line)
};

// The ADC page's capture: the channels it was taken with, its display duration (0 when the file
// does not give one), and the volts of each channel, oldest first.
struct OscCapture {
    int mask = 0;
    int time_length = 0;
    std::array<std::vector<double>, OscChannels> values;
    QStringList notes; // what was left out or taken again, for the user
};
// Every value the buffers of `mask` hold, in the columns of the CSV export, after the settings.
QByteArray OscCaptureCsv(const std::array<const SampleRing *, OscChannels> &buffers, int mask, int time_length);
bool ReadOscCapture(const QByteArray &bytes, OscCapture *capture, CaptureError *error);

// The power monitor's capture, in the sensor's counts (mV, tenths of a µA).
struct ViCapture {
    int time_length = 0;
    std::vector<quint16> millivolts;
    std::vector<quint32> tenths;
    QStringList notes;
};
// "time_s,voltage_V,current_uA" with every sample the buffers hold, after the settings.
QByteArray ViCaptureCsv(const ViRing &voltage, const ViRing &current, int time_length);
// The same columns for the window of the newest m samples, rows of window indexes first … last - 1.
QByteArray ViCsv(const ViRing &voltage, const ViRing &current, int m, int first, int last);
bool ReadViCapture(const QByteArray &bytes, ViCapture *capture, CaptureError *error);

// The logic pen's capture: per channel of `mask` its level at 0 and its changes (time in µs
// counts of the sweep, new level), and the capture's end.
struct LogicCapture {
    int mask = 0;
    std::array<int, LogicChannels> first{};
    std::array<std::vector<std::pair<qint64, int>>, LogicChannels> changes;
    qint64 end = 0;
    QStringList notes;
};
// The VCD export of the traces with the capture's channels in a leading $comment.
QByteArray LogicCaptureVcd(const std::array<std::vector<QPointF>, LogicChannels> &traces, int mask, qint64 end);
bool ReadLogicCapture(const QByteArray &bytes, LogicCapture *capture, CaptureError *error);
// The trace points of a capture as the sweep draws them: a point at 0, two at each change (the
// old level, then the new), one at the end.
std::array<std::vector<QPointF>, LogicChannels> LogicCapturePoints(const LogicCapture &capture);
// The part of the traces from count `from` to count `to` of the sweep, moved to start at 0: each
// trace starts with its level at `from`.
std::array<std::vector<QPointF>, LogicChannels>
LogicSpanTraces(const std::array<std::vector<QPointF>, LogicChannels> &traces, qint64 from, qint64 to);
// The count of the sweep nearest to x (s).
inline qint64 LogicCount(double x)
{
    return std::llround(x * (sumpoint - 1) / 5.0);
}

// The indexes first … last - 1 of a window of m samples `spacing` apart drawn from 0 that fall
// in the x range lower … upper.
struct IndexSpan {
    int first = 0;
    int last = 0;
};
IndexSpan SpanBetween(int m, double spacing, double lower, double upper);

// The shortest display duration among `lengths` (seconds) that shows `samples` at 1000 per
// second; the longest when none does.
int DurationFor(int samples, const std::vector<int> &lengths);
