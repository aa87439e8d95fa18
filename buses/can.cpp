#include "buses/can.h"

#include <QPushButton>

CAN::CAN(QWidget *parent) : PendingPage(QStringLiteral("CAN"), parent)
{
    open_button = addToggle(QStringLiteral("打开"));
}
