#pragma once
// What the power monitor computes without widgets: the records of a data report, the buffers
// of the newest 120,000 samples with the running mean of the newest 1,000, the time axis, the
// unit texts of the read-outs, the cursor and the two-point measurement, the charge and energy
// between two samples, and the sheets of the spreadsheet export.

#include "link/report.h"
#include "support/spreadsheet.h"

#include <QList>
#include <QString>

#include <vector>

constexpr int ViBufferLength = 120000; // samples kept per buffer: 120 s at 1000 per second
constexpr int ViMeanLength = 1000;     // samples of a mean read-out: the newest second
constexpr int ViRecordBytes = 5;
constexpr int ViSheetRows = 60000; // data rows of one sheet of the export

// Sample i of a display window is drawn at vi_axis(i): 120,000 values from 0 to 120 s.
constexpr double ViAxisSpacing = 120.0 / (ViBufferLength - 1);
inline double vi_axis(int i)
{
    return i * ViAxisSpacing;
}

// One record of the sensor: voltage in mV (16-bit), current in tenths of a µA (24-bit).
struct ViRecord {
    quint16 millivolts = 0;
    quint32 tenths = 0;
    double volts() const { return millivolts / 1000.0; }
    double microamps() const { return tenths / 10.0; }
    // voltage × current over one sample period at 1000 samples per second, in µWs
    double energy() const { return volts() * microamps() / 1000.0; }
};

// The whole records of a data report, in order. Empty when the count is not hexadecimal.
std::vector<ViRecord> ViRecords(const Report &report);

// The newest ViBufferLength values of one quantity, oldest first, kept as the sensor's counts
// (scale counts per unit), with the sum of the newest ViMeanLength kept as they come and go.
class ViRing
{
public:
    explicit ViRing(double scale);
    void append(quint32 count);
    void clear();
    int size() const { return int(counts.size()); }
    bool isEmpty() const { return counts.empty(); }
    // Value i, counted from the oldest kept.
    double at(int i) const { return count(i) / scale; }
    // Value i of the window of the newest m values.
    double windowAt(int m, int i) const { return at(size() - m + i); }
    // The mean of the newest min(n, ViMeanLength) values; 0 when empty.
    double mean() const;

private:
    quint32 count(int i) const { return counts[size_t((start + i) % ViBufferLength)]; }
    std::vector<quint32> counts;
    int start = 0; // index of the oldest value once the ring is full
    qint64 newest_sum = 0;
    double scale;
};

// Read-outs of the averages every 500 ms and of the energy analysis window.
QString PowerText(double microwatts);         // "4.074mW"
QString EnergyText(double microwatt_seconds); // "1.000mWh"
QString ElapsedText(qint64 seconds);          // "1时 0分 0秒"
QString MeanCurrentText(double microamps);    // "1.23mA", "80.0uA"
QString MeanVoltageText(double volts);        // "3.30V"
QString AverageSpan(const QString &text);     // the plot label's red 16 pt span

// The rounded value with as few decimals as it needs, at least one: 2 → "2.0".
QString ShortestText(double value, int decimals);
// The unit rules of the measurement; the sign is kept.
QString MeasureTimeText(double seconds);      // "1.5s", "500.0ms", "300us"
QString MeasureVoltageText(double volts);     // "3.3V", "500.0mV", "900uV"
QString MeasureCurrentText(double microamps); // "2.5A", "1.5mA", "12.3uA"

// The cursor read-outs.
QString CursorVoltageText(double time, double volts);     // "[%0.3fs, %0.3fV]"
QString CursorCurrentText(double time, double microamps); // "[%0.3fs, 1.23mA]"

// Where a pointer at x (s) falls in a display window of m > 0 samples: before the start, the
// first sample; beyond the last, the last; else the sample floor(x × 1000), clamped to the
// window. `fraction` places a marker on the curve (0 for a window of one sample).
struct ViPick {
    int index = 0;
    double time = 0.0;
    double fraction = 0.0;
};
ViPick PickCursorAt(int m, double x);
ViPick PickMeasureAt(int m, double x);

// The charge (µAs) and energy (µWs) of the samples of the window from index a to index b,
// in either order: each sample counts for one sample period.
struct ViIntegral {
    double charge = 0.0;
    double energy = 0.0;
};
ViIntegral IntegrateWindow(const ViRing &voltage, const ViRing &current, int m, int a, int b);
// The charge in the energy's units: "1.234uAh", "2.500mAh" (and "nAh" below 1 µAh).
QString ChargeText(double microamp_seconds);

// The export: n // ViSheetRows + 1 sheets "sheet0" …, each with the header row, then sample k
// in sheet k // ViSheetRows, volts and µA as numbers.
QList<SheetData> ViSheets(const ViRing &voltage, const ViRing &current);
