#pragma once
// An 8 MiB serial NOR flash (identification C2 20 17) on the simulated SPI bus. One transaction
// is one chip select: the bytes clocked in, then as many bytes clocked out as asked for.
// Programming and erasing need the write-enable latch and keep the chip busy for a while;
// while busy it answers only the status read.

#include <QByteArray>

#include <chrono>

class SimNorFlash
{
public:
    static constexpr int Size = 8 * 1024 * 1024;
    static constexpr int PageSize = 256;

    SimNorFlash();

    // One chip select: `in` clocked into the chip, then `read_count` bytes clocked out.
    QByteArray transaction(const QByteArray &in, int read_count);

    bool busy() const;
    quint8 status() const;

    QByteArray memory;
    bool write_enable = false;

private:
    void startBusy(std::chrono::microseconds time);
    std::chrono::steady_clock::time_point busy_until;
};
