/*
 * Decodes logic pen reports into stamped level records, moves the sweep that turns them into trace
 * points, and formats the measurement texts and the VCD export. LogicSweep keeps the previous
 * stamp, whether the first record was seen, the position in the sweep and each channel's last
 * level. feed must get records in arrival order with one mask, since each step builds on the
 * previous one.
 */
#include "instruments/logicdata.h"

#include <cmath>
#include <map>

std::vector<LogicRecord> LogicRecords(const Report &report)
{
    const QByteArray bytes = report.data();
    std::vector<LogicRecord> records;
    records.reserve(size_t(bytes.size() / 3));
    for (int at = 0; at + 3 <= bytes.size(); at += 3) {
        // Each record is three bytes: a big-endian 16-bit stamp, then one level bit per channel;
        // one or two trailing bytes are dropped.
        const int stamp = (quint8(bytes[at]) << 8) | quint8(bytes[at + 1]);
        records.push_back({std::min(stamp, StampPeriod), quint8(bytes[at + 2])});
    }
    return records;
}

void LogicSweep::reset()
{
    pre_axialx = 0;
    mycounter = 0;
    sumpointnow = 0;
    initstatesum.fill(0);
}

void LogicSweep::feed(const LogicRecord &record, int mask, LogicTraces &traces)
{
    // A stamp not above the previous one counts as wrapped: from p to a smaller s the step is s -
    // p + StampPeriod, and an equal stamp counts as one whole period.
    int d = record.stamp - pre_axialx;
    pre_axialx = record.stamp;
    if (d <= 0)
        d += StampPeriod;
    // The first record after reset only sets the starting levels and is placed at position 0.
    if (mycounter == 0) {
        for (int j = 0; j < LogicChannels; ++j) {
            if (mask & (1 << j))
                initstatesum[size_t(j)] = (record.levels >> j) & 1;
        }
        d = 0;
        mycounter = 1;
    }
    sumpointnow += d;
    // Passing sumpoint starts a new sweep: the traces are erased and the remainder is kept as the
    // new position.
    if (sumpointnow >= sumpoint) {
        sumpointnow -= sumpoint;
        traces.clearAll();
    }
    const double x = logicx(sumpointnow);
    for (int j = 0; j < LogicChannels; ++j) {
        if (!(mask & (1 << j)))
            continue;
        const int level = (record.levels >> j) & 1;
        // A change adds two points at one x, the old level and then the new, which draws a
        // vertical edge.
        if (level != initstatesum[size_t(j)]) {
            traces.append(j, x, TraceY(j, initstatesum[size_t(j)]));
            initstatesum[size_t(j)] = level;
        }
        traces.append(j, x, TraceY(j, level));
    }
}

QString LogicTimeText(double seconds)
{
    const double magnitude = std::fabs(seconds);
    // Above 1 s the text is in seconds, above 1 ms in milliseconds, otherwise in whole µs
    // truncated: 0.0025 gives "2.500000ms".
    if (magnitude > 1)
        return QString::asprintf("%fs", std::round(seconds * 1e6) / 1e6);
    if (magnitude * 1000 > 1)
        return QString::asprintf("%fms", std::round(seconds * 1e6) / 1e3);
    return QString::asprintf("%fus", std::trunc(seconds * 1e6));
}

QString FirstPointText(double x_a)
{
    return QStringLiteral("A点位置：<span style='color: red'>x=%1</span>").arg(LogicTimeText(x_a));
}

QString SecondPointText(const QString &first, double x_a, double x_b)
{
    const QString second =
        QStringLiteral("  B点位置：<span style='color: red'>x=%1</span>,%2时间差值："
                       "<span style='color: red'>%3</span> ")
            .arg(LogicTimeText(x_b), QString(31, QLatin1Char(' ')), LogicTimeText(std::fabs(x_b - x_a)));
    return first + second;
}

int NearestChannel(int mask, double y)
{
    // The integer part of y picks the row; a tie goes to the lower channel, so with channels 1 and
    // 3 selected, y = 2.4 gives channel 1.
    const int row = int(std::trunc(y));
    int best = -1;
    for (int j = 0; j < LogicChannels; ++j) {
        if ((mask & (1 << j)) && (best < 0 || std::abs(j - row) < std::abs(best - row)))
            best = j;
    }
    return best;
}

int LabelNumber(int channel)
{
    return channel < 4 ? channel : channel + 1;
}

QByteArray LogicVcd(const std::array<std::vector<QPointF>, LogicChannels> &traces, int mask, qint64 end)
{
    // Each channel's identifier is a single character counted from '!'.
    QByteArray vcd = "$timescale 1us $end\n$scope module logic $end\n";
    for (int j = 0; j < LogicChannels; ++j) {
        if (mask & (1 << j))
            vcd +=
                "$var wire 1 " + QByteArray(1, char('!' + j)) + " CH" + QByteArray::number(LabelNumber(j)) + " $end\n";
    }
    vcd += "$upscope $end\n$enddefinitions $end\n";
    // Time in counts -> the levels that change then, per channel.
    std::map<qint64, QByteArray> changes;
    for (int j = 0; j < LogicChannels; ++j) {
        const std::vector<QPointF> &trace = traces[size_t(j)];
        if (!(mask & (1 << j)) || trace.empty())
            continue;
        // A point is high when its y sits more than 0.25 above the channel's row.
        const auto levelAt = [j](const QPointF &point) { return point.y() - j > 0.25 ? 1 : 0; };
        const auto countAt = [](const QPointF &point) { return std::llround(point.x() * (sumpoint - 1) / 5.0); };
        int written = -1;
        for (size_t i = 0; i < trace.size(); ++i) {
            // Each channel's first written level is placed at time 0, even when its first point
            // comes later.
            const qint64 t = written < 0 && countAt(trace[i]) > 0 ? 0 : countAt(trace[i]);
            if (i + 1 < trace.size() && countAt(trace[i + 1]) == t)
                continue; // a later point of the same time has the last word
            const int level = levelAt(trace[i]);
            if (level == written)
                continue;
            written = level;
            changes[t] += QByteArray::number(level) + char('!' + j) + '\n';
        }
    }
    for (const auto &change : changes)
        vcd += '#' + QByteArray::number(change.first) + '\n' + change.second;
    // A final time stamp is added only when end lies after the last change, with a negative end
    // written as 0.
    if (changes.empty() || end > changes.rbegin()->first)
        vcd += '#' + QByteArray::number(std::max<qint64>(end, 0)) + '\n';
    return vcd;
}
