/*
 * Formats a ProgressState as text: a percent clamped to 0–100, a bar line for a terminal and a
 * plain line, both built on ProgressPercent.
 */
#include "cli/progressline.h"

int ProgressPercent(const ProgressState &s)
{
    if (s.total <= 0)
        return 0;
    // Integer division rounds down: 471859 of 1048576 gives 45.
    return int(qBound<qint64>(0, s.done * 100 / s.total, 100));
}

QString ProgressBarLine(const ProgressState &s, int width)
{
    const int percent = ProgressPercent(s);
    // With total 1048576, done 471859 and width 24, filled is 10: ten '#' and fourteen spaces.
    const int filled = s.total > 0 ? int(qBound<qint64>(0, s.done * width / s.total, width)) : 0;
    QString line = QStringLiteral("%1 [%2%3] %4%  %5/%6 B")
                       .arg(s.stage, -7)
                       .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char(' ')))
                       .arg(percent, 3)
                       .arg(s.done)
                       .arg(s.total);
    if (s.done > 0 && s.elapsed_ms > 0) {
        const double rate = double(s.done) * 1000.0 / double(s.elapsed_ms); // bytes per second
        line += QStringLiteral("  %1 KB/s").arg(rate / 1024.0, 0, 'f', 1);
        // The time left is shown only while done has not passed the total; the seconds are rounded
        // and printed as minutes:seconds.
        if (s.total >= s.done) {
            const qint64 left = qint64(double(s.total - s.done) / rate + 0.5);
            line += QStringLiteral("  %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
        }
    }
    return line;
}

QString ProgressPlainLine(const ProgressState &s)
{
    return QStringLiteral("%1 %2%").arg(s.stage).arg(ProgressPercent(s));
}
