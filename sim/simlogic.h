#pragma once
// The adapter's eight digital inputs: "?M LOGIC CHANNEL<mask>" (1 … 255) starts 3-byte records
// (a 16-bit big-endian µs stamp counting 0 … 49,999, then the levels of the selected inputs),
// one at the start, one at every change of a selected input and one at least every 10 ms,
// sent as whole records (at most 18 a report); "?M LOGIC CHANNELCLOSE" sends what has come
// due, then answers. The pen never holds more than the link carries: see send().

#include "sim/simfunction.h"

#include <array>
#include <chrono>
#include <functional>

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

    // A digital input: its level at a moment of the adapter's clock (µs), and the first moment
    // after a given one at which it changes (none, or one far away, for a steady input).
    struct Input {
        std::function<int(qint64 us)> level;
        std::function<qint64(qint64 us)> next_change;
    };
    std::array<Input, 8> inputs;

    // Square input j changes every half_period[j] µs, low at the start of a capture. Every input
    // is one until something else is wired to it.
    std::array<qint64, 8> half_period;
    Input square(int j) const;

    static constexpr int StampPeriod = 50000;
    static constexpr qint64 RecordInterval = 10000; // µs, the longest time without a record
    static constexpr int RecordsPerReport = 18;
    // The link carries one report a millisecond; the pen's buffer holds at most this many
    // reports, however long the link was busy.
    static constexpr int BufferReports = 20;

    // The levels of the selected inputs `us` µs after the start of the capture.
    int levels(qint64 us) const;

private:
    // Sends the records due up to `until_us`, at most one report for each millisecond since the
    // last send and never more than BufferReports. Overflow: the records that do not fit are
    // dropped, and the next record is taken at the first microsecond after `until_us` with the
    // levels of that moment, so a gap shows as one long level with true stamps around it.
    void send(qint64 until_us, SimPort &port);

    SimClock *clock;
    int mask = 0;
    qint64 started_us = 0;  // clock time of the capture's start
    qint64 next_record = 0; // µs since the start
    qint64 sent_until = 0;  // µs since the start: the end of the last send
};
