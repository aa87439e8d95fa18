#pragma once
// The supply-voltage dialog: sends one "?M ADJ VOL" setting and reports the outcome.

#include "link/rcvdata.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;

// The voltage as sent: at least one digit after the point, no further trailing zeros
// (1 gives "1.0", 3.30 gives "3.3", 2.55 gives "2.55").
QString VoltageText(double volts);

class SetVoltage : public QDialog
{
    Q_OBJECT
public:
    explicit SetVoltage(RcvData *rcvClass, QWidget *parent = nullptr);
    ~SetVoltage() override;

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
    // Clears the flag and gives back the reply watch armed for the setting, if still armed.
    void StopWaiting();

    QPointer<RcvData> rcvClass;
    bool waiting = false;
    qint64 watch_armed = -1;
};
