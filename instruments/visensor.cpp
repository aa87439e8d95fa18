#include "instruments/visensor.h"

#include <QDialog>

VIsensor::VIsensor(QWidget *parent) : PendingPage(QStringLiteral("功耗监视"), parent)
{
    powershow = new QDialog(this);
    powershow->setWindowTitle(QStringLiteral("电流监视"));
}

void VIsensor::CloseUI()
{
    powershow->close();
}
