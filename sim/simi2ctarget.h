#pragma once
// A chip on the simulated I2C bus. A transaction addresses it by its 7-bit slave address; false
// means the chip did not acknowledge.

#include <QByteArray>

class SimI2cTarget
{
public:
    virtual ~SimI2cTarget() = default;
    virtual bool answers(int address) const = 0;
    virtual bool write(int address, const QByteArray &bytes) = 0;
    virtual bool read(int address, int count, QByteArray *bytes) = 0;
};
