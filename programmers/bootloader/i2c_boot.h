#pragma once
// The bootloader programmer window for a target on the I2C or the SPI bus; the page that makes
// it gives it the link module of its bus (`step_i2cboot` or `step_spiboot`) and names it
// ("I2C_BOOT" or "SPI_BOOT"), which chooses the products folder and the settings keys. It keeps
// the page's open command to reopen the bus in a power-down reset. The sequences run in a
// BootEngine over an I2cBootTransport; besides the shared operations the window offers the
// target's certification.

#include "programmers/bootloader/bootdialog.h"

class I2cBootTransport;

class I2C_BOOT : public BootDialog
{
    Q_OBJECT
public:
    I2C_BOOT(QWidget *page, const QByteArray &startcommand, ModuleHandle flag);

    QByteArray startcommand;
    I2cBootTransport *transport = nullptr;

    QLineEdit *random_edit = nullptr;
    QLineEdit *pass_edit = nullptr;
    QPushButton *certification_button = nullptr;

    // "I2C" or "SPI", from the window title.
    QString bus() const;

public slots:
    void DealData(const Report &report) override;
    void ChooseChip() override;
    void Certification();

protected:
    void showEvent(QShowEvent *event) override;
    bool linkOpen() const override;
    QString settingsBus() const override;
    void chipChanged(const MyTarnmap &chip) override;
    void prepareAuto() override;
    void setGroupsEnabled(bool enabled) override;

private:
    void init_ui();
    void setCertificationControls();

    bool first_show = true;
};
