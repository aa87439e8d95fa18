#pragma once
// The SPI flash programmer window, opened from the SPI page while its bus is open as master.
// This holds the hand-over of the bus; the flash operations are added to it later.

#include "programmers/busdialog.h"

class SPI_FLASH : public BusDialog
{
    Q_OBJECT
public:
    SPI_FLASH(QWidget *page, std::atomic<int> RcvData::*flag);

public slots:
    void DealData(const Report &report) override;
};
