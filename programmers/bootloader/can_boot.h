#pragma once
// The CAN bootloader programmer window. The CAN page makes it at each open of the controller,
// hands it the frame header to use and its replies while it is shown, and takes them back when
// it closes. The sequences run in a BootEngine over a CanBootTransport; the window checks,
// starts and shows them. Closing it ends the running operation as "停止" does.

#include "programmers/bootloader/bootdialog.h"

class CanBootTransport;

class CAN_BOOT : public BootDialog
{
    Q_OBJECT
public:
    CAN_BOOT(QWidget *page, ModuleHandle flag);

    // The 7-byte frame header every CAN frame of the programmer carries.
    QByteArray CAN_Prefix;
    CanBootTransport *transport = nullptr;

    // The pause between the stages of auto mode.
    static constexpr int interval_time = 50;

public slots:
    void DealData(const Report &report) override;
    void ChooseChip() override;

protected:
    bool linkOpen() const override;
    QString settingsBus() const override;
    void chipChanged(const MyTarnmap &chip) override;
    // Hands the transport the link and the frame header the page gave this window.
    void prepare() override;
    // A field of up to eight hex digits; the empty field counts as 0.
    std::optional<quint32> field(const QLineEdit *edit) override;

private:
    void init_ui();
};
