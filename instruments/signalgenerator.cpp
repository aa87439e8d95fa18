#include "instruments/signalgenerator.h"

SignalGenerator::SignalGenerator(QWidget *parent) : PendingPage(QStringLiteral("DAC信号发生器"), parent) {}
