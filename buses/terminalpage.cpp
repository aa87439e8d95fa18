#include "buses/terminalpage.h"

#include "buses/terminal.h"

TerminalPage::TerminalPage(std::atomic<int> RcvData::*flag, const char *opened_text, const char *closed_text,
                           QWidget *parent)
    : ModulePage(parent), module_flag(flag), opened_text(opened_text), closed_text(closed_text)
{
}

void TerminalPage::DealData(const Report &report)
{
    if (!rcvClass)
        return;
    std::atomic<int> &flag = rcvClass.data()->*module_flag;
    if (report.isOverTime()) {
        flag = 0;
        CloseSet();
        return;
    }
    const QString error = terminal::ReplyError(report);
    if (!error.isEmpty()) {
        flag = 0;
        CloseSet();
        rcvClass->MessageBoxShow(error, QMessageBox::Information);
        return;
    }
    if (flag != 1)
        return;
    if (report.startsWith("!M")) {
        if (is_open == 1) {
            OpenSet();
            emit signal(QString::fromUtf8(opened_text));
        } else {
            flag = 0;
            CloseSet();
            emit signal(QString::fromUtf8(closed_text));
        }
        return;
    }
    terminal->Reply(report);
}
