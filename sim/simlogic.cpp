/*
 * Produces the logic pen's capture. configure starts or closes it and resets the record cursor;
 * stream is called repeatedly, and send turns elapsed clock time into 3-byte records, asking each
 * selected Input when it next changes. Capture times are microseconds counted from started_us. The
 * inputs work on absolute clock microseconds, so levels and send add started_us before asking
 * them.
 */
#include "sim/simlogic.h"

#include "sim/simclock.h"

#include <algorithm>

namespace {
qint64 ClockUs(const SimClock *clock)
{
    // Clock nanoseconds truncated to whole microseconds.
    return clock->now().count() / 1000;
}
} // namespace

SimLogic::SimLogic() : half_period{500, 1000, 2500, 5000, 12500, 25000, 50000, 125000}, clock(&SimClock::real())
{
    for (int j = 0; j < 8; ++j)
        inputs[size_t(j)] = square(j);
}

SimLogic::Input SimLogic::square(int j) const
{
    const qint64 &half = half_period[size_t(j)];
    const qint64 &start = started_us;
    // The lambdas hold references to this object's half period and started_us, so each new capture
    // restarts every square wave. Example: with a half period of 500 at 1,200 µs into the capture,
    // the level is (1200/500)%2 = 0 and the next change is at 1,500.
    return {[&half, &start](qint64 us) { return int(((us - start) / half) % 2); },
            [&half, &start](qint64 us) { return start + ((us - start) / half + 1) * half; }};
}

void SimLogic::configure(const QList<QByteArray> &fields, SimPort &port)
{
    const QByteArray setting = fields.value(1);
    if (setting == "CHANNELCLOSE") {
        // The flush happens before the mask is cleared, because levels uses the mask.
        if (mask != 0)
            send(ClockUs(clock) - started_us, port);
        mask = 0;
        port.reply("!M \r\n");
        return;
    }
    bool ok = false;
    // Example: CHANNEL5 selects inputs 0 and 2.
    const int value = setting.startsWith("CHANNEL") ? setting.mid(7).toInt(&ok) : 0;
    if (!ok || value < 1 || value > 255) {
        port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    mask = value;
    started_us = ClockUs(clock);
    next_record = 0;
    sent_until = 0;
    port.reply("!M \r\n");
}

int SimLogic::levels(qint64 us) const
{
    int bits = 0;
    for (int j = 0; j < 8; ++j) {
        if ((mask & (1 << j)) && inputs[size_t(j)].level(started_us + us))
            bits |= 1 << j;
    }
    return bits;
}

void SimLogic::stream(SimPort &port)
{
    send(ClockUs(clock) - started_us, port);
}

void SimLogic::send(qint64 until_us, SimPort &port)
{
    // Room is at least one report even when called twice within a millisecond. For example, 3.5 ms
    // since the last send gives 3 reports, or 54 records.
    const qint64 link_reports = std::max<qint64>(1, (until_us - sent_until) / 1000);
    const qint64 room = RecordsPerReport * std::min<qint64>(BufferReports, link_reports);
    sent_until = until_us;
    QByteArray bytes;
    qint64 records = 0;
    for (; next_record <= until_us && records < room; ++records) {
        const qint64 t = next_record;
        const quint16 stamp = quint16(t % StampPeriod);
        bytes += char(stamp >> 8);
        bytes += char(stamp & 0xFF);
        bytes += char(levels(t));
        // The next change of a selected input, or the longest pause.
        qint64 next = t + RecordInterval;
        for (int j = 0; j < 8; ++j) {
            if (mask & (1 << j))
                next = std::min(next, inputs[size_t(j)].next_change(started_us + t) - started_us);
        }
        next_record = next;
    }
    // Records that did not fit are dropped by moving the cursor just past until_us.
    if (next_record <= until_us)
        next_record = until_us + 1;
    if (!bytes.isEmpty())
        port.sendData(bytes, RecordsPerReport * 3);
}
