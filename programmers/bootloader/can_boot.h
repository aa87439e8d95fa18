#pragma once
// The CAN bootloader programmer window, as far as the CAN page hands over to it: it takes the
// frame header and the page's replies while it is shown, and gives them back when it closes.
// The programming operations are added to it later.

#include "programmers/busdialog.h"

class CAN_BOOT : public BusDialog
{
    Q_OBJECT
public:
    CAN_BOOT(QWidget *page, std::atomic<int> RcvData::*flag);

    // The 7-byte frame header every CAN frame of the programmer carries.
    QByteArray CAN_Prefix;

public slots:
    void DealData(const Report &report) override;
};
