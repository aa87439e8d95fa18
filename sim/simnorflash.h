#pragma once
// An 8 MiB serial NOR flash (identification C2 20 17) on the simulated SPI bus. One transaction
// is one chip select: the bytes clocked in, then as many bytes clocked out as asked for.
// Programming and erasing need the write-enable latch and keep the chip busy for a while;
// while busy it answers only the status read. It can be made to protect its blocks, to be
// missing from the bus, or to have a cell that no longer programs.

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

    // Busy times are measured on `clock` (the steady clock until then).
    void setClock(SimClock &clock) { this->clock = &clock; }

    // One chip select: `in` clocked into the chip, then `read_count` bytes clocked out.
    QByteArray transaction(const QByteArray &in, int read_count);

    bool busy() const;
    quint8 status() const;

    // The chip's cells, erased (0xFF) until programmed. The 8 MiB are made when first asked for
    // here, so an adapter whose flash is never used does not carry them.
    QByteArray &memory();
    const QByteArray &memory() const;

    bool write_enable = false;
    // Block protection: erases and programs are ignored and leave the write-enable latch set.
    bool protect = false;
    // What the bus reads without a chip on it: the data line pulled high or low.
    enum class Presence { Present, MissingHigh, MissingLow };
    Presence presence = Presence::Present;
    // A worn cell: programming leaves this byte erased (-1: none).
    int weak_byte = -1;

private:
    void startBusy(std::chrono::nanoseconds time);
    SimClock *clock = &SimClock::real();
    std::chrono::nanoseconds busy_until{0};
    mutable QByteArray contents; // empty until memory() first makes them
};
