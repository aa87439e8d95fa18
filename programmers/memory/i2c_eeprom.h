#pragma once
// The I2C EEPROM programmer window, opened from the I2C page while its bus is open as master.
// This holds the hand-over of the bus; reading and writing the chip are added to it later.

#include "programmers/busdialog.h"

class I2C_EEPROM : public BusDialog
{
    Q_OBJECT
public:
    I2C_EEPROM(QWidget *page, std::atomic<int> RcvData::*flag);

public slots:
    void DealData(const Report &report) override;
};
