#include "programmers/bootloader/can_boot.h"

CAN_BOOT::CAN_BOOT(QWidget *page, std::atomic<int> RcvData::*flag) : BusDialog(page, flag)
{
    setWindowTitle(QStringLiteral("CAN_BOOT"));
}

void CAN_BOOT::DealData(const Report &) {}
