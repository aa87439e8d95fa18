/*
 * Parses and holds the waveforms of the two DAC outputs. configure builds a fresh Output from the
 * command and stores it only when every field passes, so a refused command leaves the current
 * output as it was. level evaluates a stored output at a given time from its fields alone, with no
 * clock of its own.
 */
#include "sim/simsignal.h"

#include "sim/simsupply.h"

#include <cmath>

namespace {
constexpr int MaxFrequency = 42000;
constexpr double MaxVolts = 5.0;

// The number after `name` in `field` ("FREQ1000" → 1000), within [low, high].
bool Whole(const QByteArray &field, const char *name, int low, int high, int *value)
{
    if (!field.startsWith(name))
        return false;
    bool ok = false;
    *value = field.mid(int(qstrlen(name))).toInt(&ok);
    return ok && *value >= low && *value <= high;
}
} // namespace

bool SimSignal::ownsKeyword(const QByteArray &keyword) const
{
    return keyword == "SIGNAL0" || keyword == "SIGNAL1";
}

void SimSignal::configure(const QList<QByteArray> &fields, SimPort &port)
{
    // Any keyword other than SIGNAL1 selects output 0.
    const int k = fields.value(0) == "SIGNAL1" ? 1 : 0;
    const QByteArray wave = fields.value(1);
    Output next;
    bool ok = wave == "SINE" || wave == "SQUARE" || wave == "DC";
    // CLOSE needs a valid wave name. It resets the output to a default Output, whose wave is Off.
    if (ok && fields.size() == 3 && fields[2] == "CLOSE") {
        outputs[size_t(k)] = Output();
        port.reply("!M \r\n");
        return;
    }
    // The amplitude is always the last field, for example field 2 in a three-field DC command.
    const QByteArray amplitude = fields.value(fields.size() - 1);
    if (wave == "SINE") {
        next.wave = Output::Sine;
        ok = fields.size() == 5 && Whole(fields[2], "FREQ", 0, MaxFrequency, &next.frequency) &&
             Whole(fields[3], "PHSE", 0, 360, &next.phase);
    } else if (wave == "SQUARE") {
        next.wave = Output::Square;
        ok = fields.size() == 5 && Whole(fields[2], "FREQ", 0, MaxFrequency, &next.frequency) &&
             Whole(fields[3], "DUTY", 0, 100, &next.duty);
    } else if (wave == "DC") {
        next.wave = Output::DC;
        ok = fields.size() == 3;
    }
    if (ok && amplitude == "AMPLVDD" && next.wave == Output::DC) {
        next.volts = supply.volts;
    } else if (ok) {
        bool number = false;
        next.volts = amplitude.startsWith("AMPL") ? amplitude.mid(4).toDouble(&number) : 0;
        // "AMPL2.5" passes. "AMPL6" and a missing number are refused.
        ok = number && next.volts >= 0 && next.volts <= MaxVolts;
    }
    if (!ok) {
        port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    outputs[size_t(k)] = next;
    port.reply("!M \r\n");
}

double SimSignal::level(int k, double seconds) const
{
    const Output &out = outputs[size_t(k)];
    const double cycles = out.frequency * seconds;
    switch (out.wave) {
    case Output::Off:
        return 0;
    case Output::Sine:
        // The sine is offset by half the amplitude: at 5 V and phase 0 it starts at 2.5 V and
        // peaks at 5 V.
        return out.volts / 2 * (1 + std::sin(2 * M_PI * cycles + out.phase * M_PI / 180));
    case Output::Square:
        // Compares the fractional cycle with the duty. At 1000 Hz and 25 % duty, 0.6 ms is 0.6
        // cycles, so the output is at 0 V.
        return cycles - std::floor(cycles) < out.duty / 100.0 ? out.volts : 0;
    case Output::DC:
        break;
    }
    return out.volts;
}
