#pragma once
// The adapter's SPI interface with a NOR flash on its chip select. As master each "?W"/"?WR"
// is one transaction with the flash, read bytes coming back 52 to a data report; as slave it
// keeps the data handed to it for the bus master.

#include "sim/simfunction.h"
#include "sim/simnorflash.h"

class SimSpi : public SimFunction
{
public:
    bool ownsKeyword(const QByteArray &keyword) const override { return keyword == "SPI_NORMAL"; }
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool isOpen() const override { return open; }
    void transfer(const QByteArray &written, int read_count, SimPort &port) override;
    void read(int count, SimPort &port) override;
    void setClock(SimClock &clock) override { flash.setClock(clock); }

    SimNorFlash flash;
    bool master = true;
    int divider = 0;
    QByteArray slave_data; // what the adapter's slave gives the bus master

private:
    bool open = false;
};
