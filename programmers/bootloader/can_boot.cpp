#include "programmers/bootloader/can_boot.h"

CAN_BOOT::CAN_BOOT(QWidget *page) : BusDialog(page)
{
    setWindowTitle(QStringLiteral("CAN_BOOT"));
}

void CAN_BOOT::DealData(const Report &) {}
