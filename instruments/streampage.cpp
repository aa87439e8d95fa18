/*
 * Runs one stream per page through its module flag: StartStream empties the queue and sets the
 * flag and is_open, the "!M" reply runs OpenSet or CloseSet, and "?D" reports queue in frames
 * while the flag is 1. A timer every PaintInterval hands the queue to Decode. A time-out or
 * refusal closes the page and resettles the adapter, whose replies are then dropped until the
 * version reply.
 */
#include "instruments/streampage.h"

#include "link/protocol.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTimer>

const char *const StreamCloseLines[3] = {"?M OSC CHANNEL CLOSE \r\n", "?M LOGIC CHANNELCLOSE \r\n",
                                         "?M SENSOR SAMPRD1 CLOSE \r\n"};

StreamPage::StreamPage(const Kind &kind, QWidget *parent) : ModulePage(parent), kind(kind)
{
    time_paint = new QTimer(this);
    time_paint->setInterval(PaintInterval);
    connect(time_paint, &QTimer::timeout, this, &StreamPage::PaintData);
}

void StreamPage::start_init()
{
    button1->setEnabled(true);
}

void StreamPage::init_states()
{
    button1->setEnabled(false);
    button1->setText(QStringLiteral("开始"));
    channel_group->setEnabled(true);
    is_open = 0;
    is_paint_over = 0;
    settling = false;
}

void StreamPage::OpenSet()
{
    button1->setText(QStringLiteral("停止"));
    channel_group->setEnabled(false);
    time_paint->start();
}

void StreamPage::CloseSet()
{
    // Reports that came before the closing reply are still drawn.
    PaintData();
    time_paint->stop();
    is_paint_over = 0;
    button1->setText(QStringLiteral("开始"));
    channel_group->setEnabled(true);
}

void StreamPage::CloseRunning()
{
    if (button1->text() == QStringLiteral("停止"))
        Toggle();
}

void StreamPage::DealData(const Report &report)
{
    RcvData *link = rcvClass;
    if (!link)
        return;
    std::atomic<int> &flag = link->flag(kind.flag);
    // Until the version reply or a time-out every report belongs to the failed exchange and is
    // dropped; then the flag clears and the button works again.
    if (settling) {
        if (report.isOverTime() || report.startsWith("!V")) {
            settling = false;
            flag = 0;
            button1->setEnabled(true);
        }
        return;
    }
    if (report.isOverTime()) {
        CloseSet();
        Resettle();
        return;
    }
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        CloseSet();
        Resettle();
        link->MessageBoxShow(error, RcvData::Information);
        return;
    }
    if (flag.load() != 1)
        return;
    if (report.startsWith("!M")) {
        // is_open, set by StartStream or StopStream, tells which request this "!M" answers; the
        // flag stays 1 while open so that data reports queue.
        if (is_open == 0) {
            flag = 0;
            CloseSet();
            emit signal(QString::fromUtf8(kind.closed_text));
        } else {
            OpenSet();
            is_paint_over = 1;
            emit signal(QString::fromUtf8(kind.opened_text));
        }
    } else if (report.startsWith("?D")) {
        frames.append(report);
    }
}

void StreamPage::StartStream(const QByteArray &line)
{
    frames.clear();
    rcvClass->flag(kind.flag) = 1;
    is_open = 1;
    Send(line);
}

void StreamPage::StopStream()
{
    is_open = 0;
    Send(kind.close_line);
}

void StreamPage::Resettle()
{
    is_open = 0;
    settling = true;
    button1->setEnabled(false);
    rcvClass->flag(kind.flag) = 1;
    Send(kind.close_line);
    Send(protocol::VersionLine);
}

void StreamPage::PaintData()
{
    if (frames.isEmpty() || is_paint_over != 1)
        return;
    // is_paint_over stays 0 during Decode, so no pass starts inside another, and CloseSet's zero
    // keeps later ticks out.
    is_paint_over = 0;
    const QList<Report> taken = std::move(frames);
    frames.clear();
    Decode(taken);
    is_paint_over = 1;
}
