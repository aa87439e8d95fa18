#include "instruments/pwm.h"

PWM::PWM(QWidget *parent) : PendingPage(QStringLiteral("PWM"), parent) {}
