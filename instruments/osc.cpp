#include "instruments/osc.h"

OSC::OSC(QWidget *parent) : PendingPage(QStringLiteral("ADC波形显示"), parent) {}
