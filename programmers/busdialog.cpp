#include "programmers/busdialog.h"

BusDialog::BusDialog(QWidget *page, std::atomic<int> RcvData::*flag) : QDialog(page), flag(flag)
{
    setWindowModality(Qt::ApplicationModal);
}

void BusDialog::done(int result)
{
    if (rcvClass)
        (rcvClass->*flag) = 0;
    QDialog::done(result);
    emit signal(windowTitle());
}
