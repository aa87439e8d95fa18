#pragma once
// The supply-voltage dialog: takes the voltage, has the adapter session's supply setting send
// it and shows the outcome.

#include "session/supplysetting.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;

class SetVoltage : public QDialog
{
    Q_OBJECT
public:
    explicit SetVoltage(RcvData *rcvClass, QWidget *parent = nullptr);

    // Every way the dialog closes (its outcome, Esc, the title bar) ends the wait.
    void done(int result) override;

    QLineEdit *voltage_edit = nullptr;
    QPushButton *set_button = nullptr;

public slots:
    void setVoltage();
    void DealData(const Report &report);

signals:
    void signal(const QString &text);

private:
    QPointer<RcvData> rcvClass;
    SupplySetting supply;
};
