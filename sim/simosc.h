#pragma once
// The adapter's four analog inputs: "?M OSC CHANNEL<mask>" (1 … 15) starts 1000 sample groups
// per second, one 16-bit big-endian count of 0.1 mV per selected channel in ascending order,
// sent in data reports of whole groups (at most 54 bytes); "?M OSC CHANNEL CLOSE" sends the
// groups that have come due, then answers.

#include "sim/simfunction.h"

#include <array>
#include <chrono>
#include <functional>

class SimSupply;

class SimOsc : public SimFunction
{
public:
    explicit SimOsc(const SimSupply &supply);

    bool ownsKeyword(const QByteArray &keyword) const override { return keyword == "OSC"; }
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool isOpen() const override { return false; }
    void setClock(SimClock &c) override { clock = &c; }
    bool streaming() const override { return mask != 0; }
    void stream(SimPort &port) override;

    // What each input carries, as a count for sample i of an acquisition: a sine on 0, a
    // ramp on 1, the target supply on 2, a slow triangle on 3. Tests put their own values.
    std::array<std::function<quint16(qint64 i)>, 4> inputs;

    // The count the converter reads for `volts` (0.1 mV, clipped to its range).
    static quint16 Count(double volts);

    static constexpr int GroupsPerSecond = 1000;
    static constexpr int MaxReportBytes = 54;

private:
    void send(qint64 until, SimPort &port);
    qint64 due() const;

    SimClock *clock;
    int mask = 0;
    int channels = 0;
    std::chrono::nanoseconds started{0};
    qint64 sent = 0; // groups sent in this acquisition
};
