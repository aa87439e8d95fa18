/*
 * Implements the watch logic without widgets: reading slot texts, carrying per-slot states across
 * list edits, comparing the mean with checked values, the log and alarm texts, and the run's log
 * file. EvaluateWatch updates the caller's states, so a crossing is reported once and not again
 * until the mean passes the value the other way. CarryStates gives a new list's slots the states
 * of equal old values, so a value that stays in the list keeps its last state. WatchLog must be
 * opened before write, and a failed write closes it.
 */
#include "instruments/currentwatch.h"

#include "instruments/visensordata.h"

#include <QDir>

std::optional<double> WatchValue(const QString &text)
{
    bool ok = false;
    // An empty text fails to convert just as an unreadable one does, so both leave the slot
    // without a value.
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

WatchStates CarryStates(const WatchValues &old_values, const WatchStates &old_states, const WatchValues &values)
{
    WatchStates states{};
    for (int i = 0; i < WatchSlots; ++i) {
        // Empty new slots stay at state 0. Matching is exact equality: old {5, 3} with states {1,
        // -1} and new {3} gives the new slot state -1.
        if (!values[size_t(i)])
            continue;
        for (int j = 0; j < WatchSlots; ++j) {
            if (old_values[size_t(j)] == values[size_t(i)]) {
                states[size_t(i)] = old_states[size_t(j)];
                break;
            }
        }
    }
    return states;
}

QVector<WatchCrossing> EvaluateWatch(double mean, const WatchValues &values, const WatchChecks &checks,
                                     WatchStates &states)
{
    QVector<WatchCrossing> crossings;
    for (size_t i = 0; i < size_t(WatchSlots); ++i) {
        // Empty or unchecked slots are skipped and their states kept as they were.
        if (!values[i] || !checks[i])
            continue;
        const double value = *values[i];
        // Example: state 0, value 50, mean 60 gives state 1 and one up crossing; a following mean
        // of 70 reports nothing, and a mean of 40 reports a down crossing.
        if (value < mean && states[i] != 1) {
            states[i] = 1;
            crossings.append({value, true});
        } else if (value > mean && states[i] != -1) {
            states[i] = -1;
            crossings.append({value, false});
        }
    }
    return crossings;
}

QString WatchTimeText(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString WatchValueText(double value)
{
    // Watch values carry at most two decimals.
    return ShortestText(value, 2);
}

QString WatchArrow(bool up)
{
    return up ? QStringLiteral("↑") : QStringLiteral("↓");
}

QString WatchLogLine(const QString &time, double value, bool up)
{
    return time + QStringLiteral("  电流监视值: ") + WatchValueText(value) + QStringLiteral("uA  ") + WatchArrow(up);
}

bool WatchLog::open(const QString &folder, qint64 epoch_seconds)
{
    // Closing first lets a new run's open replace the previous file; failure is cleared so it only
    // describes this run.
    file.close();
    failure.clear();
    if (!QDir().mkpath(folder)) {
        failure = QStringLiteral("无法创建文件夹 %1").arg(folder);
        return false;
    }
    // Two opens in the same second name the same file, and Append keeps the lines already in it.
    file.setFileName(QDir(folder).filePath(QStringLiteral("%1.log").arg(epoch_seconds)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        failure = QStringLiteral("无法打开日志文件 %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool WatchLog::write(const QString &line)
{
    if (!file.isOpen())
        return false;
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // A short write or failed flush closes the file, so each later write returns false without
    // changing failure again.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        failure = QStringLiteral("日志文件写入失败 %1: %2").arg(file.fileName(), file.errorString());
        file.close();
        return false;
    }
    return true;
}
