#include "instruments/osc.h"

#include <QPushButton>

OSC::OSC(QWidget *parent) : PendingPage(QStringLiteral("ADC波形显示"), parent)
{
    button1 = addToggle(QStringLiteral("开始"));
}
