#include "buses/uart.h"

#include <QPushButton>

UART::UART(QWidget *parent) : PendingPage(QStringLiteral("UART"), parent)
{
    open_button = addToggle(QStringLiteral("打开串口"));
}
