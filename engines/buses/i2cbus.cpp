/*
 * Builds the I2C open line from the settings, looking up each choice's sent text by its index.
 * Slave mode alone adds the delay, NACK and NACK-count fields, and the pull-up field ends every
 * open line.
 */
#include "engines/buses/i2cbus.h"

const terminal::Choice i2cModes[2] = {{"主机", "M"}, {"从机", "S"}};
const terminal::Choice i2cAddressModes[1] = {{"7bit", "7"}};
const terminal::Choice i2cClocks[3] = {{"100KHz", "100"}, {"400KHz", "400"}, {"1000KHz", "1000"}};

QByteArray I2cOpenLine(const I2cSettings &s)
{
    // The address goes out as typed, only trimmed.
    QByteArray line = QByteArray("?M IIC_NORMAL MST") + i2cModes[s.mode].sent + " ADD" +
                      i2cAddressModes[s.address_mode].sent + " CLK" + i2cClocks[s.clock].sent + " SAD" +
                      s.address.trimmed().toLatin1();
    if (s.mode == 1) {
        line += s.delay ? " DEL1" : " DEL0";
        line += s.nack ? " NAK1 " : " NAK0 ";
        line += "NAN" + QByteArray::number(s.nack_count);
    }
    line += s.pull_up ? " PU1" : " PU0";
    return line + " \r\n";
}

QByteArray I2cCloseLine()
{
    return "?M IIC_NORMAL CLOSE \r\n";
}
