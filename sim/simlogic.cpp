#include "sim/simlogic.h"

#include "sim/simclock.h"

#include <algorithm>

SimLogic::SimLogic() : half_period{500, 1000, 2500, 5000, 12500, 25000, 50000, 125000}, clock(&SimClock::real()) {}

void SimLogic::configure(const QList<QByteArray> &fields, SimPort &port)
{
    const QByteArray setting = fields.value(1);
    if (setting == "CHANNELCLOSE") {
        if (mask != 0)
            send((clock->now() - started).count() / 1000, port);
        mask = 0;
        port.reply("!M \r\n");
        return;
    }
    bool ok = false;
    const int value = setting.startsWith("CHANNEL") ? setting.mid(7).toInt(&ok) : 0;
    if (!ok || value < 1 || value > 255) {
        port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    mask = value;
    started = clock->now();
    next_record = 0;
    port.reply("!M \r\n");
}

int SimLogic::levels(qint64 us) const
{
    int bits = 0;
    for (int j = 0; j < 8; ++j) {
        if ((mask & (1 << j)) && (us / half_period[size_t(j)]) % 2)
            bits |= 1 << j;
    }
    return bits;
}

void SimLogic::stream(SimPort &port)
{
    send((clock->now() - started).count() / 1000, port);
}

void SimLogic::send(qint64 until_us, SimPort &port)
{
    QByteArray bytes;
    for (; next_record <= until_us;) {
        const qint64 t = next_record;
        const quint16 stamp = quint16(t % StampPeriod);
        bytes += char(stamp >> 8);
        bytes += char(stamp & 0xFF);
        bytes += char(levels(t));
        // The next change of a selected input, or the longest pause.
        qint64 next = t + RecordInterval;
        for (int j = 0; j < 8; ++j) {
            if (mask & (1 << j))
                next = std::min(next, (t / half_period[size_t(j)] + 1) * half_period[size_t(j)]);
        }
        next_record = next;
    }
    if (!bytes.isEmpty())
        port.sendData(bytes, RecordsPerReport * 3);
}
