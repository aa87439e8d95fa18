/*
 * Handles the ADC page's sample data without widgets. Reports are trimmed to whole groups of two
 * bytes per channel. Samples live in a ring that overwrites its oldest value once OscBufferLength
 * is reached. The windows of those rings are read for the cursor and written out as CSV.
 */
#include "instruments/oscdata.h"

#include <algorithm>
#include <cmath>

int ChannelCount(int mask)
{
    int count = 0;
    for (int k = 0; k < OscChannels; ++k)
        count += (mask >> k) & 1;
    return count;
}

QByteArray OscPayload(const Report &report, int channel_counter)
{
    // No channels means no groups, and returning early keeps the division below from dividing by
    // zero.
    if (channel_counter <= 0)
        return {};
    const QByteArray bytes = report.data();
    const int group = 2 * channel_counter;
    // Example: 2 channels and a 13-byte report give groups of 4 and 12 bytes kept.
    return bytes.left(bytes.size() / group * group);
}

void SampleRing::append(double value)
{
    if (int(values.size()) < OscBufferLength) {
        values.push_back(value);
        return;
    }
    // A full ring overwrites the slot at start and moves start on; after OscBufferLength + 1
    // appends, start is 1.
    values[size_t(start)] = value;
    start = (start + 1) % OscBufferLength;
}

void SampleRing::clear()
{
    values.clear();
    start = 0;
}

QString GetShowY(double v)
{
    // Above 1 V: four decimals with trailing zeros dropped down to one, so 2.5 gives "2.5V" and 3
    // gives "3.0V".
    if (std::fabs(v) > 1) {
        QString text = QString::number(std::round(v * 10000) / 10000, 'f', 4);
        while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
            text.chop(1);
        return text + QLatin1Char('V');
    }
    // Otherwise millivolts with one decimal: 0.0123 V gives round(123) / 10 = "12.3mV".
    return QString::number(std::round(v * 10000) / 10, 'f', 1) + QStringLiteral("mV");
}

QString CursorPick::text() const
{
    return QStringLiteral("[%1s, %2]").arg(time, 0, 'f', 3).arg(GetShowY(value));
}

CursorPick PickCursor(const std::array<const SampleRing *, OscChannels> &buffers,
                      const std::array<int, OscChannels> &window, double x, double y)
{
    // x is cut to whole milliseconds and y to microvolts before they are compared.
    x = std::round(x * 1000) / 1000;
    y = std::round(y * 1e6) / 1e6;
    CursorPick best;
    double best_distance = 0.0;
    // From the highest channel down, so that of equal distances the higher channel stays.
    for (int k = OscChannels - 1; k >= 0; --k) {
        const int m = window[size_t(k)];
        if (m <= 0)
            continue;
        const SampleRing &ring = *buffers[size_t(k)];
        const double end = hor_axis(m - 1);
        CursorPick pick;
        pick.channel = k;
        // Past the window's end, the last value is read; before 0, the first.
        if (x > end) {
            pick.value = ring.windowAt(m, m - 1);
            pick.fraction = 1.0;
            pick.time = end;
        } else if (x < 0) {
            pick.value = ring.windowAt(m, 0);
            pick.fraction = 0.0;
            pick.time = 0.0;
        } else {
            // x has three decimals; the product is rounded, not cut (4.35 × 1000 is 4349.99…).
            const int index = std::min(int(std::lround(x * 1000)), m - 1);
            pick.value = ring.windowAt(m, index);
            // A one-value window gets fraction 0 instead of a division by end.
            pick.fraction = m > 1 ? x / end : 0.0;
            pick.time = x;
        }
        const double distance = std::fabs(pick.value - y);
        if (best.channel < 0 || distance < best_distance) {
            best = pick;
            best_distance = distance;
        }
    }
    return best;
}

QByteArray OscCsv(const std::array<const SampleRing *, OscChannels> &buffers,
                  const std::array<int, OscChannels> &window, int first, int last)
{
    // Only channels with a non-empty window get a column, and there are as many rows as the
    // longest window has values.
    QByteArray csv = "time_s";
    int rows = 0;
    for (int k = 0; k < OscChannels; ++k) {
        if (window[size_t(k)] > 0) {
            csv += ",channel" + QByteArray::number(k) + "_V";
            rows = std::max(rows, window[size_t(k)]);
        }
    }
    csv += "\r\n";
    // The range is clamped to 0 … rows. Shorter windows leave empty cells: with windows of 3 and
    // 5, row 4 reads "time,,value".
    for (int i = std::max(first, 0); i < std::min(rows, last); ++i) {
        csv += QByteArray::number(hor_axis(i), 'f', 6);
        for (int k = 0; k < OscChannels; ++k) {
            const int m = window[size_t(k)];
            if (m <= 0)
                continue;
            csv += ',';
            if (i < m)
                csv += QByteArray::number(buffers[size_t(k)]->windowAt(m, i), 'f', 4);
        }
        csv += "\r\n";
    }
    return csv;
}
