#include "programmers/bootloader/can_boot.h"

#include <QLabel>
#include <QVBoxLayout>

CAN_BOOT::CAN_BOOT(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("CAN_BOOT"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("此功能页面正在开发中。"), this));
}

void CAN_BOOT::done(int result)
{
    if (rcvClass)
        rcvClass->step_canboot = 0;
    QDialog::done(result);
    emit signal(QStringLiteral("CAN_BOOT"));
}

void CAN_BOOT::DealData(const Report &)
{
    // The programming operations that answer these reports come with the programmer itself.
}
