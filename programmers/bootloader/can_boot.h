#pragma once
// The CAN bootloader programmer's dialog, as far as the CAN page hands over to it: it takes the
// frame header and the page's replies while it is shown, and gives them back when it closes
// (clearing step_canboot and emitting its name). It has no programming operations yet, so it
// consumes no reply.

#include "link/rcvdata.h"

#include <QDialog>
#include <QPointer>

class CAN_BOOT : public QDialog
{
    Q_OBJECT
public:
    explicit CAN_BOOT(QWidget *parent = nullptr);

    QPointer<RcvData> rcvClass;
    // The 7-byte frame header every CAN frame of the programmer carries.
    QByteArray CAN_Prefix;

    void done(int result) override;

public slots:
    void DealData(const Report &report);

signals:
    void signal(const QString &text);
};
