#pragma once
// The adapter's I2C interface on a bus holding an EEPROM. As master it addresses the slave of
// its open command; a slave that does not acknowledge gives SLAVE_NACK. The scan request lists
// the addresses that acknowledge. As slave it keeps the data handed to it for the bus master.

#include "sim/simeeprom.h"
#include "sim/simfunction.h"

#include <vector>

class SimI2c : public SimFunction
{
public:
    SimI2c();

    bool ownsKeyword(const QByteArray &keyword) const override { return keyword == "IIC_NORMAL"; }
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool isOpen() const override { return open; }
    void transfer(const QByteArray &written, int read_count, SimPort &port) override;
    void read(int count, SimPort &port) override;
    bool command(const QByteArray &line, const QByteArray &data, SimPort &port) override;
    void setClock(SimClock &clock) override { eeprom.setClock(clock); }

    SimEeprom eeprom;
    std::vector<SimI2cTarget *> targets;

    bool master = true;
    int slave_address = 0;
    int clock_khz = 0;
    QByteArray slave_data; // what the adapter's slave gives the bus master

private:
    SimI2cTarget *target() const;
    bool open = false;
};
