#include "programmers/bootloader/i2c_boot.h"

I2C_BOOT::I2C_BOOT(QWidget *page, const QByteArray &startcommand, std::atomic<int> RcvData::*flag)
    : BusDialog(page, flag), startcommand(startcommand)
{}

void I2C_BOOT::DealData(const Report &) {}
