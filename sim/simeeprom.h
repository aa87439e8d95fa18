#pragma once
// A 24Cxx serial EEPROM, a 24C04 unless told to be another part. Parts up to 2 KiB take one word
// address byte and answer at 0x50 and the next addresses, one per 256-byte block; larger parts
// take two address bytes and answer at 0x50 alone. A write starts with the word address; its
// data land in one page, wrapping at the page's end. A read goes on from the address counter,
// wrapping at the end of the chip. After a write the chip is busy for its write cycle and
// acknowledges nothing.

#include "sim/simclock.h"
#include "sim/simi2ctarget.h"

class SimEeprom : public SimI2cTarget
{
public:
    struct Part {
        const char *name;
        int size;
        int page_size;
        int address_bytes;
        std::chrono::microseconds write_cycle;
    };
    // The parts the chip can be, as their makers give them (the smallest page among them).
    static const Part parts[10];
    static constexpr int BaseAddress = 0x50;
    static constexpr std::chrono::microseconds WriteCycle{5000}; // of the 24C04

    SimEeprom();

    // Becomes the part of that name, erased; false (and unchanged) for a name it does not know.
    bool setPart(const char *name);
    const Part &part() const { return *chip; }

    // The write cycle is timed on `clock` (the steady clock until then).
    void setClock(SimClock &clock) { this->clock = &clock; }

    bool answers(int address) const override;
    bool write(int address, const QByteArray &bytes) override;
    bool read(int address, int count, QByteArray *bytes) override;

    bool busy() const;

    QByteArray memory;
    // False: no chip on the bus, nobody acknowledges its addresses.
    bool present = true;

private:
    const Part *chip;
    SimClock *clock = &SimClock::real();
    int pointer = 0; // the chip's address counter
    std::chrono::nanoseconds busy_until{0};
};
