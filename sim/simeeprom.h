#pragma once
// A 24C04-style serial EEPROM: 512 bytes as two 256-byte blocks at slave addresses 0x50 and
// 0x51. A write starts with the word address; its data land in one 16-byte page, wrapping at
// the page's end. After a write the chip is busy for its write cycle and acknowledges nothing.

#include "sim/simclock.h"
#include "sim/simi2ctarget.h"

class SimEeprom : public SimI2cTarget
{
public:
    static constexpr int Size = 512;
    static constexpr int PageSize = 16;
    static constexpr int BaseAddress = 0x50;
    static constexpr std::chrono::microseconds WriteCycle{5000};

    SimEeprom();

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
    SimClock *clock = &SimClock::real();
    int pointer = 0; // the chip's address counter
    std::chrono::nanoseconds busy_until{0};
};
