/*
 * Simulates the adapter's analog acquisition as a function of clock time, with no timer of its
 * own. configure reads the channel mask, counts its set bits into channels and restarts the timer
 * and the group count. While the mask is nonzero, stream is polled and sends only whole reports of
 * the groups due so far. The close flushes the rest before it answers. Each sample comes from an
 * inputs function called with the group's index within the acquisition, so every new acquisition
 * starts the waveforms again from index 0.
 */
#include "sim/simosc.h"

#include "sim/simclock.h"
#include "sim/simsupply.h"

#include <algorithm>
#include <cmath>

quint16 SimOsc::Count(double volts)
{
    // The clamp keeps the product within 16 bits: 6.5535 V gives 65535, 3.3 V gives 33000, and a
    // negative voltage gives 0.
    return quint16(std::lround(std::clamp(volts, 0.0, 6.5535) * 10000));
}

SimOsc::SimOsc(const SimSupply &supply) : clock(&SimClock::real())
{
    // Repeats every 1000 groups, which is one second at 1000 groups per second, and swings between
    // 0.15 V and 3.15 V.
    inputs[0] = [](qint64 i) { return Count(1.65 + 1.5 * std::sin(2 * M_PI * double(i % 1000) / 1000)); };
    inputs[1] = [](qint64 i) { return Count(3.3 * double(i % 2000) / 2000); };
    // The supply is captured by reference, so each sample reads its voltage at send time, and the
    // supply must outlive this object.
    inputs[2] = [&supply](qint64) { return Count(supply.volts); };
    inputs[3] = [](qint64 i) {
        const qint64 phase = i % 20000; // 20 s
        // Rises to 3 V at phase 10000, then falls back to 0 V at phase 20000.
        return Count(3.0 * double(phase < 10000 ? phase : 20000 - phase) / 10000);
    };
}

void SimOsc::configure(const QList<QByteArray> &fields, SimPort &port)
{
    const QByteArray setting = fields.value(1);
    if (setting == "CHANNEL" && fields.value(2) == "CLOSE") {
        // Flushes the due groups before the mask is cleared, because send needs the current mask
        // and channel count.
        if (mask != 0)
            send(due(), port);
        mask = 0;
        port.reply("!M \r\n");
        return;
    }
    bool ok = false;
    // "CHANNEL5" gives 5. A bare "CHANNEL" fails toInt, and any other setting leaves ok false, so
    // both are answered PARAM_ERROR.
    const int value = setting.startsWith("CHANNEL") ? setting.mid(7).toInt(&ok) : 0;
    if (!ok || value < 1 || value > 15) {
        port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    mask = value;
    channels = 0;
    // Counts the set bits of the mask: a mask of 5 (0b0101) selects 2 channels.
    for (int k = 0; k < 4; ++k)
        channels += (mask >> k) & 1;
    started = clock->now();
    sent = 0;
    port.reply("!M \r\n");
}

qint64 SimOsc::due() const
{
    // Elapsed nanoseconds are scaled to groups and truncated: 2.5 ms gives 2 groups.
    return (clock->now() - started).count() * GroupsPerSecond / 1000000000;
}

void SimOsc::stream(SimPort &port)
{
    // Only full reports while running; the rest waits for more samples or the close.
    const qint64 per_report = MaxReportBytes / (2 * channels);
    const qint64 until = due();
    // With 2 channels, per_report is 54 / 4 = 13 groups. If 30 groups are due and none sent, 26
    // are sent now and 4 wait.
    send(sent + (until - sent) / per_report * per_report, port);
}

void SimOsc::send(qint64 until, SimPort &port)
{
    // The report size is rounded down to whole groups: 52 bytes for 2 channels. This keeps any
    // group from being split across two reports.
    const int per_report = MaxReportBytes / (2 * channels) * 2 * channels;
    QByteArray bytes;
    bytes.reserve(int(until - sent) * 2 * channels);
    for (; sent < until; ++sent) {
        for (int k = 0; k < 4; ++k) {
            if (mask & (1 << k)) {
                // Every channel of one group samples at the same index, so the channels stay
                // time-aligned.
                const quint16 count = inputs[size_t(k)](sent);
                bytes += char(count >> 8);
                bytes += char(count & 0xFF);
            }
        }
    }
    port.sendData(bytes, per_report);
}
