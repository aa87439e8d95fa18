/*
 * The open button drives OpenClose, which either sends the module's close line or takes the
 * subclass's PrepareOpen line, sets the module flag and sends it. Replies return through DealData:
 * a time-out or an error keyword closes the page, reports are dropped while the flag is not 1,
 * "!M" confirms whatever is_open last asked for, and every other report goes to the subclass's
 * Reply. Whether the module runs is read from the open button's text, so that text is the page's
 * running state.
 */
#include "buses/buspage.h"

#include "buses/terminal.h"
#include "support/prompts.h"

#include <QPushButton>

BusPage::BusPage(const BusModule &module, QWidget *parent) : ModulePage(parent), module(module) {}

void BusPage::start_init()
{
    open_button->setEnabled(true);
}

QPushButton *BusPage::makeOpenButton(QWidget *parent)
{
    open_button = new QPushButton(QString::fromUtf8(module.idle_text), parent);
    connect(open_button, &QPushButton::clicked, this, &BusPage::OpenClose);
    return open_button;
}

void BusPage::showRunning(bool running)
{
    open_button->setText(QString::fromUtf8(running ? module.running_text : module.idle_text));
}

bool BusPage::running() const
{
    return open_button->text() == QString::fromUtf8(module.running_text);
}

std::atomic<int> &BusPage::moduleFlag() const
{
    // The flag lives in the link object rcvClass, so rcvClass must be set before this is called.
    return rcvClass->flag(module.flag);
}

void BusPage::send(const QByteArray &line, const QByteArray &data)
{
    rcvClass->SendData(rcvClass->GetSend(line, data));
}

void BusPage::notice(QMessageBox::Icon icon, const QString &text)
{
    Prompts::instance().message(icon, QStringLiteral("提示"), text);
}

void BusPage::CloseRunning()
{
    if (running())
        OpenClose();
}

void BusPage::OpenClose()
{
    if (!rcvClass)
        return;
    if (running()) {
        // The flag stays 1 on close so the confirming "!M" still passes the check in DealData and
        // reaches the closing branch.
        is_open = 0;
        send(module.close_line());
        return;
    }
    if (!rcvClass->HasOpenModule())
        return;
    const QByteArray line = PrepareOpen();
    if (line.isEmpty())
        return;
    // The flag is set before the line goes out, so the reply is not dropped by the flag check
    // below.
    moduleFlag() = 1;
    is_open = 1;
    send(line);
}

void BusPage::DealData(const Report &report)
{
    if (!rcvClass)
        return;
    std::atomic<int> &flag = moduleFlag();
    // A time-out or an error closes the page: the status line says so.
    if (report.isOverTime()) {
        flag = 0;
        CloseSet();
        emit signal(QString::fromUtf8(module.closed_text));
        return;
    }
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        flag = 0;
        CloseSet();
        emit signal(QString::fromUtf8(module.closed_text));
        notice(QMessageBox::Information, error);
        return;
    }
    if (flag != 1)
        return;
    if (report.startsWith("!M")) {
        // An "!M" that reaches a page already open answers someone else's setting (a programmer
        // window's late supply reply): the bus stays as it is.
        if (is_open == 1 && running())
            return;
        // With is_open 1 the "!M" confirms an open; with is_open 0 it confirms a close, which also
        // clears the flag.
        if (is_open == 1) {
            OpenSet();
            emit signal(QString::fromUtf8(module.opened_text));
        } else {
            flag = 0;
            CloseSet();
            emit signal(QString::fromUtf8(module.closed_text));
        }
        return;
    }
    Reply(report);
}
