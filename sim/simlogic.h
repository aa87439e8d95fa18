#pragma once
// The adapter's eight digital inputs: "?M LOGIC CHANNEL<mask>" (1 … 255) starts 3-byte records
// (a 16-bit big-endian µs stamp counting 0 … 49,999, then the levels of the selected inputs),
// one at the start, one at every change of a selected input and one at least every 10 ms,
// sent as whole records (at most 18 a report); "?M LOGIC CHANNELCLOSE" sends what has come
// due, then answers.

#include "sim/simfunction.h"

#include <array>
#include <chrono>

class SimLogic : public SimFunction
{
public:
    SimLogic();

    bool ownsKeyword(const QByteArray &keyword) const override { return keyword == "LOGIC"; }
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool isOpen() const override { return false; }
    void setClock(SimClock &c) override { clock = &c; }
    bool streaming() const override { return mask != 0; }
    void stream(SimPort &port) override;

    // Input j is a square wave that changes every half_period[j] µs, low at the start.
    std::array<qint64, 8> half_period;

    static constexpr int StampPeriod = 50000;
    static constexpr qint64 RecordInterval = 10000; // µs, the longest time without a record
    static constexpr int RecordsPerReport = 18;

    int levels(qint64 us) const;

private:
    void send(qint64 until_us, SimPort &port);

    SimClock *clock;
    int mask = 0;
    std::chrono::nanoseconds started{0};
    qint64 next_record = 0; // µs since the start
};
