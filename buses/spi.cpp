#include "buses/spi.h"

#include <QPushButton>

SPI::SPI(QWidget *parent) : PendingPage(QStringLiteral("SPI"), parent)
{
    open_button = addToggle(QStringLiteral("打开"));
}
