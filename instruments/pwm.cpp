#include "instruments/pwm.h"

#include <QPushButton>

PWM::PWM(QWidget *parent) : PendingPage(QStringLiteral("PWM"), parent)
{
    channel0_button = addToggle(QStringLiteral("打开"));
    channel1_button = addToggle(QStringLiteral("打开"));
    channel2_button = addToggle(QStringLiteral("打开"));
}
