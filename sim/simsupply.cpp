/*
 * Sets the target supply from "ADJ VOL<v>", answers unless silent, and then tells each listener
 * the new voltage.
 */
#include "sim/simsupply.h"

void SimSupply::configure(const QList<QByteArray> &fields, SimPort &port)
{
    const QByteArray setting = fields.value(1);
    bool ok = false;
    const double value = setting.startsWith("VOL") ? setting.mid(3).toDouble(&ok) : 0.0;
    // "VOL3.3" passes. "VOL0.5" and a bare "VOL" are refused and leave the voltage unchanged.
    if (!ok || value < 1.0 || value > 5.0) {
        if (!silent)
            port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    volts = value;
    if (!silent)
        port.reply("!M ADJ \r\n");
    // Listeners are told only after a valid setting, and this happens even when silent.
    for (const auto &listener : changed)
        listener(volts);
}
