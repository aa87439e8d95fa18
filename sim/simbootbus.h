#pragma once
// The bootloader target on the simulated I2C and SPI buses. On I2C it is one more chip at its
// own slave address: a write transaction is one frame, a read clocks out its answers; while it
// restarts (or its supply is off) it does not acknowledge its address. On SPI one chip select
// writes a frame and clocks out answers; while it restarts it answers NotReady. Its supply is
// the adapter's adjustable one: set below 1.5 V it is off, and set back it restarts.

#include "sim/simboottarget.h"
#include "sim/simi2ctarget.h"

#include <memory>

// What the I2C and SPI sides share: the target, its chip, its clock and its supply.
class SimBootSlot
{
public:
    // A TVK-S16 until another chip is set.
    SimBootSlot();

    // Replaces the target with a fresh (erased) one of `chip`.
    void setChip(const SimBootChip &chip);
    void setClock(SimClock &clock);
    // The adjustable supply was set to `volts`.
    void supplied(double volts);

    SimBootTarget &target() { return *current; }
    const SimBootTarget &target() const { return *current; }
    // Off, or restarting.
    bool silent() const { return off || current->restarting(); }

private:
    std::unique_ptr<SimBootTarget> current;
    SimClock *clock = &SimClock::real();
    bool off = false;
};

class SimI2cBoot : public SimI2cTarget, public SimBootSlot
{
public:
    static constexpr int DefaultAddress = 0x38;

    bool answers(int a) const override { return a == address && !silent(); }
    bool write(int a, const QByteArray &bytes) override;
    bool read(int a, int count, QByteArray *bytes) override;

    int address = DefaultAddress;
};

class SimSpiBoot : public SimBootSlot
{
public:
    // One chip select: `in` is one frame (none when empty), then `read_count` bytes out.
    QByteArray transaction(const QByteArray &in, int read_count);
};
