#include "programmers/memory/i2c_eeprom.h"

I2C_EEPROM::I2C_EEPROM(QWidget *page) : BusDialog(page)
{
    setWindowTitle(QStringLiteral("I2C_EEPROM"));
}

void I2C_EEPROM::DealData(const Report &) {}
