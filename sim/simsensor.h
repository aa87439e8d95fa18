#pragma once
// The adapter's voltage and current sensor on the target supply: "?M SENSOR SAMPRD1000" starts
// 1000 records per second, each the voltage in mV (16-bit) and the current in tenths of a µA
// (24-bit), big-endian, sent ten records to a data report; "?M SENSOR SAMPRD1 CLOSE" sends the
// records that have come due, then answers. "?C" (calibrate) is answered "!C".

#include "sim/simfunction.h"

#include <chrono>
#include <functional>

class SimSupply;

class SimSensor : public SimFunction
{
public:
    explicit SimSensor(const SimSupply &supply);

    bool ownsKeyword(const QByteArray &keyword) const override { return keyword == "SENSOR"; }
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool command(const QByteArray &line, const QByteArray &data, SimPort &port) override;
    bool isOpen() const override { return false; }
    void setClock(SimClock &c) override { clock = &c; }
    bool streaming() const override { return running; }
    void stream(SimPort &port) override;

    static constexpr int RecordsPerSecond = 1000;
    static constexpr int RecordsPerReport = 10;

    // The target's load, in tenths of a µA for record i of a run: ten-second cycles of six
    // seconds asleep (80 µA), then four seconds active (2.5 mA) with a 20 mA burst of 10 ms
    // every 100 ms. Tests put their own.
    std::function<quint32(qint64 i)> load;
    static quint32 Profile(qint64 i);
    static constexpr quint32 SleepTenths = 800;
    static constexpr quint32 ActiveTenths = 25000;
    static constexpr quint32 BurstTenths = 200000;

private:
    void send(qint64 until, SimPort &port);
    qint64 due() const;

    const SimSupply &supply;
    SimClock *clock;
    bool running = false;
    std::chrono::nanoseconds started{0};
    qint64 sent = 0; // records sent in this run
};
