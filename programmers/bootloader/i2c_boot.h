#pragma once
// The bootloader programmer window for a target on the I2C or the SPI bus; the page that makes
// it gives it the module flag of its bus (`step_i2cboot` or `step_spiboot`) and names it
// ("I2C_BOOT" or "SPI_BOOT"). It keeps the page's open command to reopen the bus later. This
// holds the hand-over of the bus; the programming sequences are added to it later.

#include "programmers/busdialog.h"

class I2C_BOOT : public BusDialog
{
    Q_OBJECT
public:
    I2C_BOOT(QWidget *page, const QByteArray &startcommand, std::atomic<int> RcvData::*flag);

    QByteArray startcommand;

public slots:
    void DealData(const Report &report) override;
};
