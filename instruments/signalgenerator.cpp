#include "instruments/signalgenerator.h"

#include <QPushButton>

SignalGenerator::SignalGenerator(QWidget *parent) : PendingPage(QStringLiteral("DAC信号发生器"), parent)
{
    left_button = addToggle(QStringLiteral("输出"));
    right_button = addToggle(QStringLiteral("输出"));
}
