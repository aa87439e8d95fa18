/*
 * Makes the window application-modal, and on any close zeroes the receiver's flag for this module
 * before emitting the window title.
 */
#include "programmers/busdialog.h"

BusDialog::BusDialog(QWidget *page, ModuleHandle flag) : QDialog(page), flag(flag)
{
    setWindowModality(Qt::ApplicationModal);
}

void BusDialog::done(int result)
{
    if (rcvClass)
        rcvClass->flag(flag) = 0;
    QDialog::done(result);
    emit signal(windowTitle());
}
