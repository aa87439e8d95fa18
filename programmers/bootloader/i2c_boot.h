#pragma once
// The bootloader programmer window for a target on the I2C or the SPI bus; its title, set by
// the page that shows it ("I2C_BOOT" or "SPI_BOOT"), tells which. It keeps the page's open
// command to reopen the bus later. This holds the hand-over of the bus; the programming
// sequences are added to it later.

#include "programmers/busdialog.h"

class I2C_BOOT : public BusDialog
{
    Q_OBJECT
public:
    I2C_BOOT(QWidget *page, const QByteArray &startcommand);

    QByteArray startcommand;

public slots:
    void DealData(const Report &report) override;

protected:
    std::atomic<int> RcvData::*flag() const override;
};
