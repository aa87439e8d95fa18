#pragma once
// The supply voltage setting: one "?M ADJ VOL" line to the adapter and its reply.

#include "link/rcvdata.h"

#include <QObject>
#include <QPointer>

// The voltage as sent: at least one digit after the point, no further trailing zeros
// (1 gives "1.0", 3.30 gives "3.3", 2.55 gives "2.55").
QString VoltageText(double volts);

class SupplySetting : public QObject
{
    Q_OBJECT
public:
    explicit SupplySetting(RcvData *rcvClass, QObject *parent = nullptr);
    ~SupplySetting() override;

    // Sends the setting of `volts`, a voltage from 1.0 to 5.0 as the user gave it (the status
    // text repeats it as given). Nothing is sent without a link.
    void Send(const QString &volts);
    // Clears the flag and gives back the reply watch armed for the setting, if still armed.
    void StopWaiting();
    bool waiting() const { return is_waiting; }
    // A report of the link's voltage module.
    void DealData(const Report &report);

signals:
    // A text for the status line.
    void status(const QString &text);
    // The exchange has ended (set, refused or no reply); the link has said what went wrong.
    void finished();

private:
    QPointer<RcvData> rcvClass;
    QString requested;
    bool is_waiting = false;
    qint64 watch_armed = -1;
};
