#pragma once
// An 8 MiB serial NOR flash (identification C2 20 17) on the simulated SPI bus. One transaction
// is one chip select: the bytes clocked in, then as many bytes clocked out as asked for.
// Programming and erasing need the write-enable latch and keep the chip busy for a while;
// while busy it answers only the status read.

#include "sim/simclock.h"

#include <QByteArray>

class SimNorFlash
{
public:
    static constexpr int Size = 8 * 1024 * 1024;
    static constexpr int PageSize = 256;
    // How long the chip stays busy after each programming or erasing command.
    static constexpr std::chrono::microseconds ProgramTime{700};
    static constexpr std::chrono::milliseconds SectorEraseTime{40}; // 4 KiB
    static constexpr std::chrono::milliseconds Block32EraseTime{150};
    static constexpr std::chrono::milliseconds Block64EraseTime{300};
    static constexpr std::chrono::milliseconds ChipEraseTime{2000};

    SimNorFlash();

    // Busy times are measured on `clock` (the steady clock until then).
    void setClock(SimClock &clock) { this->clock = &clock; }

    // One chip select: `in` clocked into the chip, then `read_count` bytes clocked out.
    QByteArray transaction(const QByteArray &in, int read_count);

    bool busy() const;
    quint8 status() const;

    QByteArray memory;
    bool write_enable = false;

private:
    void startBusy(std::chrono::nanoseconds time);
    SimClock *clock = &SimClock::real();
    std::chrono::nanoseconds busy_until{0};
};
