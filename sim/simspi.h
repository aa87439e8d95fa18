#pragma once
// The adapter's SPI interface with a NOR flash on its chip select. As master each "?W"/"?WR"
// is one transaction with the flash, read bytes coming back 52 to a data report; as slave it
// answers a simulated bus master, shifting out the data handed to it.

#include "sim/simbootbus.h"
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
    void setClock(SimClock &clock) override
    {
        flash.setClock(clock);
        boot.setClock(clock);
    }

    // One transaction of the bus master with the adapter's slave selected: the slave hands the
    // bytes it receives to the host and shifts out, byte for byte, the data the host handed it
    // (0xFF after them). Returns what the master received: an idle line (0xFF) when the adapter
    // is not open as slave.
    QByteArray masterTransfer(const QByteArray &bytes, SimPort &port);

    SimNorFlash flash;
    // The bootloader target, on the chip select instead of the flash while `boot_selected`.
    SimSpiBoot boot;
    bool boot_selected = false;
    bool master = true;
    int divider = 0;
    QByteArray slave_data; // what the adapter's slave gives the bus master

private:
    bool open = false;
};
