#include "buses/i2c.h"

#include <QPushButton>

I2C::I2C(QWidget *parent) : PendingPage(QStringLiteral("I2C"), parent)
{
    open_button = addToggle(QStringLiteral("打开"));
}
