/*
 * Dialog that checks a typed supply voltage against the 1.0 to 5.0 range and hands the text to its
 * SupplySetting. Status texts from the SupplySetting are re-emitted through the dialog's own
 * signal, and the SupplySetting finishing closes the dialog. Reports from the link reach the same
 * SupplySetting through DealData.
 */
#include "app/setvoltage.h"

#include "support/prompts.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

SetVoltage::SetVoltage(RcvData *rcvClass, QWidget *parent) : QDialog(parent), rcvClass(rcvClass), supply(rcvClass)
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
    connect(&supply, &SupplySetting::status, this, &SetVoltage::signal);
    connect(&supply, &SupplySetting::finished, this, &QDialog::close);
}

void SetVoltage::done(int result)
{
    supply.StopWaiting();
    QDialog::done(result);
}

void SetVoltage::setVoltage()
{
    const QString typed = voltage_edit->text();
    if (typed.isEmpty() || !rcvClass)
        return;
    bool ok = false;
    const double volts = typed.toDouble(&ok);
    // The edit still holds intermediate text such as "0.5" or "5.", so the range is checked again
    // here; "5.5" parses but exceeds 5.0, so only the prompt appears.
    if (!ok || volts < 1.0 || volts > 5.0) {
        Prompts::instance().message(QMessageBox::Information, QStringLiteral("输入有误"),
                                    QStringLiteral("电压范围为1.0-5.0"), this);
        return;
    }
    // The typed text is sent rather than the parsed number, so "3.3" reaches the supply exactly as
    // entered.
    supply.Send(typed);
}

void SetVoltage::DealData(const Report &report)
{
    supply.DealData(report);
}
