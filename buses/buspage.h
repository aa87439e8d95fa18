#pragma once
// What the UART, I2C, SPI and CAN pages share as pages: the module flag and the open button,
// the open and close exchange with the adapter, and the reply handler's common order.

#include "pages/modulepage.h"

#include <QMessageBox>

class QPushButton;

// A bus module as the adapter and the status line know it.
struct BusModule {
    ModuleHandle flag;          // the link module whose flag the page sets while it talks to the adapter
    QByteArray (*close_line)(); // the close command
    const char *idle_text;      // the open button's text while the module is closed ("打开")
    const char *running_text;   // and while it runs ("关闭")
    const char *opened_text;    // status texts when the adapter confirms the open and the close
    const char *closed_text;
};

class BusPage : public ModulePage
{
    Q_OBJECT
public:
    void start_init() override;
    // Sends the close command when the open button reads the running text.
    void CloseRunning() override;

    // 1 from an open request until a close request; tells what the next "!M" confirms.
    int is_open = 0;
    // Its text tells whether the module runs.
    QPushButton *open_button = nullptr;

    // The open button: asks the adapter to open the module (when no other exclusive module is
    // open) or, while it runs, to close it. The flag stays set until the close is confirmed.
    void OpenClose();

public slots:
    // The time-out event and an error keyword close the page; while the page's flag is set,
    // "!M" confirms the open or the close and every other report goes to `Reply`.
    void DealData(const Report &report) override;

protected:
    BusPage(const BusModule &module, QWidget *parent);

    // The page's side of an open: readies its state and returns the open line, or nothing
    // (after telling the user why) when the settings cannot be opened.
    virtual QByteArray PrepareOpen() = 0;
    // A report of the open page other than "!M".
    virtual void Reply(const Report &report) = 0;
    // Shows a notice in a box titled "提示".
    virtual void notice(QMessageBox::Icon icon, const QString &text);

    // The open button, reading the idle text and running OpenClose.
    QPushButton *makeOpenButton(QWidget *parent);
    // The open button's text for the running or the closed module.
    void showRunning(bool running);
    bool running() const;
    std::atomic<int> &moduleFlag() const;
    void send(const QByteArray &line, const QByteArray &data = {});

private:
    const BusModule module;
};
