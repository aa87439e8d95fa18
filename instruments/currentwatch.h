#pragma once
// The current watch list without widgets: ten watch values in µA, the crossing of the
// one-second mean current over each checked value, the states carried over when the list
// changes, and the texts of the log lines and alarm rows.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

constexpr int WatchSlots = 10;
constexpr int WatchRows = 100; // alarm rows kept

using WatchValues = std::array<std::optional<double>, WatchSlots>;
using WatchChecks = std::array<bool, WatchSlots>;
// Per slot: 0 not yet compared, 1 the mean was last seen above the value, -1 below.
using WatchStates = std::array<int, WatchSlots>;

// A watch value typed in a slot: a decimal number, or nothing for an empty or unreadable text.
std::optional<double> WatchValue(const QString &text);

// The states for a new list: a slot whose value was already in the old list keeps the state
// of the first old slot with that value; every other slot starts at 0.
WatchStates CarryStates(const WatchValues &old_values, const WatchStates &old_states, const WatchValues &values);

struct WatchCrossing {
    double value = 0.0;
    bool up = false; // the mean went above the value
};
// Compares `mean` with every checked value, updating the states; one crossing per state that
// changed. An equal mean changes nothing.
QVector<WatchCrossing> EvaluateWatch(double mean, const WatchValues &values, const WatchChecks &checks,
                                     WatchStates &states);

// "2024-05-06 07:08:09.123": UTC with milliseconds.
QString WatchTimeText(const QDateTime &utc);
// A watch value with as few decimals as it needs, at least one: 100 → "100.0".
QString WatchValueText(double value);
QString WatchArrow(bool up);
// One line of the log, without the line end.
QString WatchLogLine(const QString &time, double value, bool up);

// The log of one run of the power monitor: "<folder>/<seconds since the epoch>.log", appended
// to, UTF-8, every line flushed. A log that cannot be opened or written is noted once in
// `failure`, and the run goes on without it.
class WatchLog
{
public:
    // Starts the log of a new run; false when it cannot be opened.
    bool open(const QString &folder, qint64 epoch_seconds);
    // Writes one line; false when it could not be written (the first failure closes the log).
    bool write(const QString &line);
    QString fileName() const { return file.fileName(); }
    bool isOpen() const { return file.isOpen(); }
    QString failure;

private:
    QFile file;
};
