/*
 * Models three PWM outputs as pure functions of clock time. configure validates and stores each
 * output's frequency, duty, polarity and alignment together with an origin time. level and
 * nextChange derive the output's state from the time elapsed since that origin. logicInput wraps
 * both, so the logic pen can read an output once per µs and skip ahead to its next visible change.
 * Reconfiguring a running output keeps its origin, while DYN resets the origin of every output at
 * once.
 */
#include "sim/simpwm.h"

#include "sim/simclock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double MaxFrequency = 10000000.0;
// The value returned as the next change when an output holds its level for good.
constexpr qint64 Steady = std::numeric_limits<qint64>::max() / 4; // beyond any capture

// A plain decimal number (digits, at most one point) within [low, high].
bool Number(const QByteArray &text, double low, double high, double *value)
{
    if (text.isEmpty() || text.count('.') > 1 || text.startsWith('.') || text.endsWith('.'))
        return false;
    for (char c : text) {
        if (c != '.' && (c < '0' || c > '9'))
            return false;
    }
    *value = text.toDouble();
    return *value >= low && *value <= high;
}

// The active window of an output within its period (ns from the period's start).
void Window(const SimPwm::Output &out, double period, double *from, double *to)
{
    // Example with a period of 1000 ns and a duty of 0.25: a centred window runs from 375 to 625
    // ns, and a window at the period's start runs from 0 to 250 ns.
    const double width = out.duty * period;
    *from = out.centre ? (period - width) / 2 : 0.0;
    *to = *from + width;
}
} // namespace

bool SimPwm::ownsKeyword(const QByteArray &keyword) const
{
    return keyword == "PWM0" || keyword == "PWM1" || keyword == "PWM2";
}

void SimPwm::configure(const QList<QByteArray> &fields, SimPort &port)
{
    // The keyword's fourth character picks the output: "PWM2" gives index 2.
    Output &out = outputs[size_t(fields.value(0).at(3) - '0')];
    const qint64 now = clock->now().count();
    if (fields.size() == 2 && fields[1] == "CLOSE") {
        out.running = false;
        port.reply("!M \r\n");
        return;
    }
    if (fields.size() == 2 && fields[1] == "DYN") {
        // DYN resets the origin of all three outputs, stopped ones included, so the running
        // outputs start their periods together from now.
        for (Output &o : outputs)
            o.origin = now;
        port.reply("!M \r\n");
        return;
    }
    double frequency = 0;
    double duty = 0;
    const QByteArray pola = fields.value(3);
    const QByteArray cams = fields.value(4);
    // Exactly five fields are required. The frequency must be 1 Hz to 10 MHz and the duty 0 to
    // 100, both plain decimals.
    if (fields.size() != 5 || !fields[1].startsWith("FREQ") ||
        !Number(fields[1].mid(4), 1.0, MaxFrequency, &frequency) || !fields[2].startsWith("DUTY") ||
        !Number(fields[2].mid(4), 0.0, 100.0, &duty) || (pola != "POLAL" && pola != "POLAH") ||
        (cams != "CAMSEN" && cams != "CAMSDIS")) {
        port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    // A running output keeps its origin, so a change of frequency or duty does not restart its
    // phase. A stopped output starts a period now.
    if (!out.running)
        out.origin = now;
    out.running = true;
    out.frequency = frequency;
    out.duty = duty / 100.0;
    out.high = pola == "POLAH";
    out.centre = cams == "CAMSEN";
    port.reply("!M \r\n");
}

int SimPwm::level(int n, qint64 ns) const
{
    const Output &out = outputs[size_t(n)];
    if (!out.running)
        return 0;
    // The period in ns: 1 kHz gives 1,000,000 ns.
    const double period = 1e9 / out.frequency;
    const double rel = double(ns - out.origin);
    // Using floor keeps the phase within [0, period) even for times before the origin.
    const double phase = rel - std::floor(rel / period) * period;
    double from = 0;
    double to = 0;
    Window(out, period, &from, &to);
    const bool active = phase >= from && phase < to;
    // Inside the window the output sits at its active level. With POLAL this means the window
    // reads 0 and the rest of the period reads 1.
    return active == out.high ? 1 : 0;
}

qint64 SimPwm::nextChange(int n, qint64 ns) const
{
    const Output &out = outputs[size_t(n)];
    // A duty of 0 or of 1 holds one level for the whole period, so such an output has no edges.
    if (!out.running || out.duty <= 0.0 || out.duty >= 1.0)
        return -1;
    const double period = 1e9 / out.frequency;
    const double rel = double(ns - out.origin);
    const double start = std::floor(rel / period) * period;
    double from = 0;
    double to = 0;
    Window(out, period, &from, &to);
    // rel lies inside the current period, so the next period's first edge is always later than
    // rel, and one of these four candidates always qualifies.
    for (const double edge : {start + from, start + to, start + period + from, start + period + to}) {
        if (edge > rel)
            return out.origin + qint64(std::ceil(edge));
    }
    return -1;
}

SimLogic::Input SimPwm::logicInput(int n) const
{
    // The pen samples each µs: an output faster than that changes only where two samples
    // differ, so the search runs from edge to edge until a sample differs, for at most the
    // pen's longest pause between records.
    return {[this, n](qint64 us) { return level(n, us * 1000); },
            [this, n](qint64 us) {
                const int from = level(n, us * 1000);
                qint64 at = us;
                while (at - us < SimLogic::RecordInterval) {
                    const qint64 next = nextChange(n, at * 1000);
                    if (next < 0)
                        return Steady;
                    // Rounds the edge up to a whole µs and advances by at least 1 µs. Edges that
                    // fall within the same µs, as with a 3 MHz output, would otherwise keep the
                    // search from moving.
                    at = std::max(at + 1, (next + 999) / 1000);
                    // An edge can be undone by another edge before the next sample, leaving the
                    // sampled level the same, so the search continues.
                    if (level(n, at * 1000) != from)
                        return at;
                }
                // After a whole RecordInterval with no sample that differs, returns that point so
                // the pen still gets a record.
                return at;
            }};
}
