#pragma once
// The adapter's I2C interface on a bus holding an EEPROM. As master it addresses the slave of
// its open command; a slave that does not acknowledge gives SLAVE_NACK. The scan request lists
// the addresses that acknowledge. As slave it answers a simulated bus master at its own address:
// what the master writes goes to the host as data reports, what the host handed it is read back.

#include "sim/simbootbus.h"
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
    void setClock(SimClock &clock) override
    {
        eeprom.setClock(clock);
        boot.setClock(clock);
    }

    SimEeprom eeprom;
    SimI2cBoot boot; // a bootloader target at its own address
    std::vector<SimI2cTarget *> targets;

    // The bus master writes `bytes` to `address`. The adapter's slave acknowledges only its own
    // address, takes the bytes (with NACK set, it refuses every byte after the NACK count) and
    // hands what it took to the host. Returns the number of bytes taken, -1 when nobody answered.
    int masterWrite(int address, const QByteArray &bytes, SimPort &port);
    // The bus master reads `count` bytes from `address`: the bytes the host handed the slave,
    // then 0xFF. False when nobody answered.
    bool masterRead(int address, int count, QByteArray *bytes) const;

    bool master = true;
    int slave_address = 0;
    int clock_khz = 0;
    int nack_after = 0;    // slave: bytes taken before NACK, 0 without NACK
    QByteArray slave_data; // what the adapter's slave gives the bus master

private:
    SimI2cTarget *target() const;
    bool open = false;
};
