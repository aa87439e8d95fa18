#pragma once
// What the UART, I2C and SPI pages share as pages: the open state, the transfer and display
// state (`terminal`), and the reply handler that drives them in the terminals' common order.

#include "pages/modulepage.h"

class Terminal;

class TerminalPage : public ModulePage
{
    Q_OBJECT
public:
    // `flag`: the page's module flag; the status texts shown when the adapter confirms the
    // open and the close.
    TerminalPage(std::atomic<int> RcvData::*flag, const char *opened_text, const char *closed_text,
                 QWidget *parent);

    int is_open = 0;
    Terminal *terminal = nullptr;

public slots:
    // The time-out event and an error keyword close the page; while the page's flag is set,
    // "!M" confirms the open or the close and every other report belongs to the data phase.
    void DealData(const Report &report) override;

private:
    std::atomic<int> RcvData::*module_flag;
    const char *opened_text;
    const char *closed_text;
};
