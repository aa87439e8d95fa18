#include "programmers/bootloader/i2c_boot.h"

I2C_BOOT::I2C_BOOT(QWidget *page, const QByteArray &startcommand) : BusDialog(page), startcommand(startcommand)
{
    setWindowTitle(QStringLiteral("I2C_BOOT"));
}

void I2C_BOOT::DealData(const Report &) {}

std::atomic<int> RcvData::*I2C_BOOT::flag() const
{
    return windowTitle() == QStringLiteral("SPI_BOOT") ? &RcvData::step_spiboot : &RcvData::step_i2cboot;
}
