#include "app/setvoltage.h"

#include "link/protocol.h"
#include "support/prompts.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// The link module this file talks to.
constexpr ModuleHandle step_voltage{"voltage"};

QString VoltageText(double volts)
{
    QString text = QString::number(volts, 'f', 2);
    while (text.endsWith('0') && !text.endsWith(".0"))
        text.chop(1);
    return text;
}

SetVoltage::SetVoltage(RcvData *rcvClass, QWidget *parent) : QDialog(parent), rcvClass(rcvClass)
{
    setWindowTitle(QStringLiteral("设置电压"));
    auto *layout = new QHBoxLayout(this);
    voltage_edit = new QLineEdit(this);
    auto *validator = new QDoubleValidator(1.0, 5.0, 2, voltage_edit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    voltage_edit->setValidator(validator);
    set_button = new QPushButton(QStringLiteral("设置电压"), this);
    layout->addWidget(voltage_edit);
    layout->addWidget(set_button);
    connect(set_button, &QPushButton::clicked, this, &SetVoltage::setVoltage);
    if (rcvClass)
        connect(&rcvClass->module(step_voltage), &LinkModule::received, this, &SetVoltage::DealData);
}

SetVoltage::~SetVoltage()
{
    StopWaiting();
}

void SetVoltage::done(int result)
{
    StopWaiting();
    QDialog::done(result);
}

void SetVoltage::StopWaiting()
{
    if (!waiting)
        return;
    waiting = false;
    if (rcvClass) {
        rcvClass->flag(step_voltage) = 0;
        rcvClass->ReleaseReplyWatch(watch_armed);
    }
    watch_armed = -1;
}

void SetVoltage::setVoltage()
{
    const QString typed = voltage_edit->text();
    if (typed.isEmpty() || !rcvClass)
        return;
    bool ok = false;
    const double volts = typed.toDouble(&ok);
    if (!ok || volts < 1.0 || volts > 5.0) {
        Prompts::instance().message(QMessageBox::Information, QStringLiteral("输入有误"),
                                    QStringLiteral("电压范围为1.0-5.0"), this);
        return;
    }
    waiting = true;
    rcvClass->flag(step_voltage) = 1;
    const QByteArray report = rcvClass->GetSend("?M ADJ VOL" + VoltageText(volts).toLatin1() + " \r\n");
    rcvClass->SendData(report);
    if (waiting && rcvClass)
        watch_armed = rcvClass->old_time.load();
}

void SetVoltage::DealData(const Report &report)
{
    // Reports queued before the dialog stopped waiting are no longer its own.
    if (!rcvClass || !waiting)
        return;
    if (report.isOverTime()) {
        StopWaiting();
        emit signal(QStringLiteral("设置电压失败!"));
        close();
        return;
    }
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        StopWaiting();
        rcvClass->over_time->stop();
        rcvClass->MessageBoxShow(error, RcvData::Information);
        close();
        return;
    }
    if (report.startsWith("!M")) {
        StopWaiting();
        rcvClass->supply_voltage = VoltageText(voltage_edit->text().toDouble()).toLatin1();
        emit signal(QStringLiteral("当前电压为:%1V").arg(voltage_edit->text()));
        close();
    } else if (!report.startsWith("?D") && !report.startsWith("!D")) {
        StopWaiting();
        QString text = report.text();
        text.remove(QStringLiteral("\r\n"));
        text.remove(QChar(0)); // the report's zero fill is not part of the reply
        emit signal(QStringLiteral("设置电压失败!%1").arg(text));
        rcvClass->MessageBoxShow(QStringLiteral("设置电压失败!"), RcvData::Information);
        close();
    }
}
