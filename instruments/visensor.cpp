#include "instruments/visensor.h"

#include <QPushButton>

VIsensor::VIsensor(QWidget *parent) : PendingPage(QStringLiteral("功耗监视"), parent)
{
    right_button1 = addToggle(QStringLiteral("开始"));
    powershow = new QDialog(this);
    powershow->setWindowTitle(QStringLiteral("电流监视"));
}
