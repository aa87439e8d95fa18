/*
 * Sends one supply voltage request over the link and reads the voltage module's reply. Send sets
 * the waiting flag, the link's step flag and the reply watch. StopWaiting clears all three
 * together, and every path that ends the exchange calls it before emitting finished.
 */
#include "session/supplysetting.h"

#include <QTimer>

// The link module this file talks to.
constexpr ModuleHandle step_voltage{"voltage"};

QString VoltageText(double volts)
{
    QString text = QString::number(volts, 'f', 2);
    // The number is formatted with two decimals, then trailing zeros are chopped except the one
    // right after the point. For 3.30, "3.30" becomes "3.3". For 1, "1.00" becomes "1.0" and stops
    // there, because it ends with ".0".
    while (text.endsWith('0') && !text.endsWith(".0"))
        text.chop(1);
    return text;
}

SupplySetting::SupplySetting(RcvData *rcvClass, QObject *parent) : QObject(parent), rcvClass(rcvClass)
{
    if (rcvClass)
        connect(&rcvClass->module(step_voltage), &LinkModule::received, this, &SupplySetting::DealData);
}

SupplySetting::~SupplySetting()
{
    StopWaiting();
}

void SupplySetting::StopWaiting()
{
    // The guard lets the destructor and every reply path call this safely, and releases the watch
    // at most once.
    if (!is_waiting)
        return;
    is_waiting = false;
    if (rcvClass) {
        rcvClass->flag(step_voltage) = 0;
        rcvClass->ReleaseReplyWatch(watch_armed);
    }
    watch_armed = -1;
}

void SupplySetting::Send(const QString &volts)
{
    if (!rcvClass)
        return;
    requested = volts;
    is_waiting = true;
    rcvClass->flag(step_voltage) = 1;
    const QByteArray report = rcvClass->GetSend("?M ADJ VOL" + VoltageText(volts.toDouble()).toLatin1() + " \r\n");
    rcvClass->SendData(report);
    // This is checked again after SendData because the exchange may already have ended, or the
    // link may be gone (rcvClass is a QPointer). In either case no watch is recorded.
    if (is_waiting && rcvClass)
        watch_armed = rcvClass->old_time.load();
}

void SupplySetting::DealData(const Report &report)
{
    // Reports queued before the setting stopped waiting are no longer its own.
    if (!rcvClass || !is_waiting)
        return;
    if (report.isOverTime()) {
        StopWaiting();
        emit status(QStringLiteral("设置电压失败!"));
        emit finished();
        return;
    }
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        StopWaiting();
        rcvClass->over_time->stop();
        rcvClass->MessageBoxShow(error, RcvData::Information, RcvData::Refused);
        emit finished();
        return;
    }
    if (report.startsWith("!M")) {
        StopWaiting();
        // The link keeps the normalised text, while the status line repeats the voltage as the
        // user typed it.
        rcvClass->supply_voltage = VoltageText(requested.toDouble()).toLatin1();
        emit status(QStringLiteral("当前电压为:%1V").arg(requested));
        emit finished();
    } else if (!report.startsWith("?D") && !report.startsWith("!D")) {
        StopWaiting();
        QString text = report.text();
        text.remove(QStringLiteral("\r\n"));
        text.remove(QChar(0)); // the report's zero fill is not part of the reply
        emit status(QStringLiteral("设置电压失败!%1").arg(text));
        rcvClass->MessageBoxShow(QStringLiteral("设置电压失败!"), RcvData::Information, RcvData::Refused);
        emit finished();
    }
}
