#include "programmers/memory/i2c_eeprom.h"

I2C_EEPROM::I2C_EEPROM(QWidget *page, std::atomic<int> RcvData::*flag) : BusDialog(page, flag) {}

void I2C_EEPROM::DealData(const Report &) {}
