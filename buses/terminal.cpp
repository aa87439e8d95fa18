/*
 * Runs one terminal page's transfer from send to reply. BeginSend turns the send text into bytes
 * and starts a Transfer with a write or write-read request. Reply passes the page's "!W" and "!D"
 * reports to that Transfer, and Receive shows data reports in the receive area and counts them.
 * While a transfer runs, Await listens to the link's setting modules so that a "!W" or "!D"
 * delivered to them is kept and later handed to the page through a queued TakeWithheld. send_all,
 * shared by reference with the page, goes to 0 when a send starts and back to 1 when the Transfer
 * reports the write done, on Abandon, or after a missing reply.
 */
#include "buses/terminal.h"

#include "pages/modulepage.h"
#include "buses/receivearea.h"
#include "buses/receivelog.h"
#include "link/protocol.h"
#include "link/rcvdata.h"
#include "link/transfer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>

namespace terminal {

QComboBox *ChoiceBox(const QStringList &choices, QWidget *parent)
{
    // The box is editable only so that its read-only line can show the text from its start and
    // carry the tooltip; the lambda keeps both in step on every change and runs once for the first
    // choice.
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    box->lineEdit()->setReadOnly(true);
    box->addItems(choices);
    // Wide enough for its longest choice, never narrower than the other controls.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // sizeHint is read after AdjustToContents is set and the items are added, so the width covers
    // the longest item, with ControlWidth as the floor.
    box->setFixedWidth(qMax(ControlWidth(), box->sizeHint().width()));
    const auto show = [box](const QString &text) {
        box->setToolTip(text);
        box->lineEdit()->setCursorPosition(0);
    };
    QObject::connect(box, &QComboBox::currentTextChanged, box, show);
    show(box->currentText());
    return box;
}

QGroupBox *BlueGroup(const QString &title, QWidget *parent)
{
    auto *group = new QGroupBox(title, parent);
    group->setStyleSheet(QStringLiteral("QGroupBox { color: blue; }"));
    return group;
}

} // namespace terminal

Terminal::Terminal(ModulePage *page, int &send_all, int receive_limit, const Widgets &widgets)
    : QObject(page), page(page), send_all(send_all), receive_limit(receive_limit), w(widgets)
{
    // One repaint for the text and the counter, not one for each report.
    connect(w.rcv_area, &ReceiveArea::shown, this, &Terminal::Flush);
    // Each reply gets ReplyLimit ms; when one does not come, ReplyLimitReached decides between a
    // withheld reply and giving up.
    transfer = new Transfer({ReplyLimit, Transfer::Pacing::PerReply, true}, this);
    connect(transfer, &Transfer::replyMissing, this, &Terminal::ReplyLimitReached);
}

void Terminal::ReplyLimitReached()
{
    // A withheld "!W" or "!D" not yet taken counts as the reply and is handed to the page.
    // Otherwise the transfer is dropped, the page is ready again and replyMissing tells it.
    if (has_withheld) {
        TakeWithheld();
        return;
    }
    Abandon();
    emit replyMissing();
}

void Terminal::Await()
{
    // Clears a withheld reply left from an earlier transfer. UniqueConnection keeps repeated
    // transfers from connecting the same module twice, so each report of a module reaches
    // Overheard once.
    has_withheld = false;
    RcvData *link = page->rcvClass;
    for (LinkModule *module : link->modules()) {
        if (module->row.setting)
            connect(module, &LinkModule::received, this, &Terminal::Overheard, Qt::UniqueConnection);
    }
}

bool Terminal::awaiting() const
{
    return transfer->awaiting();
}

void Terminal::Overheard(const Report &report)
{
    // Only the first "!W" or "!D" seen while awaiting is kept; later ones, and any report while
    // nothing is awaited, are ignored.
    if (awaiting() && !has_withheld && (report.startsWith("!W") || report.startsWith("!D"))) {
        withheld = report;
        has_withheld = true;
    }
    // Queued behind the copies of this report that other setting modules were sent, so that a
    // copy is never taken for the reply to the next request.
    if (has_withheld && !take_posted && !(page->rcvClass && page->rcvClass->SettingBusy())) {
        // Posted once per withheld report, and only while the link reports no setting module busy;
        // if one is busy, a later overheard report or the reply limit takes it instead.
        take_posted = true;
        QMetaObject::invokeMethod(this, &Terminal::TakeWithheld, Qt::QueuedConnection);
    }
}

void Terminal::TakeWithheld()
{
    // take_posted is cleared first so a new report can post again; if the reply already came
    // directly, Reply has cleared has_withheld and this does nothing.
    take_posted = false;
    if (!has_withheld)
        return;
    has_withheld = false;
    page->DealData(withheld);
}

Terminal::Start Terminal::BeginSend(const QString &text, bool hex, bool new_line, std::optional<int> read)
{
    Start start;
    // Empty text, a running transfer (send_all 0) or no link return "not started" without a
    // refusal; a failed conversion gives the refusal text.
    if (text.isEmpty() || send_all == 0 || !page->rcvClass)
        return start;
    const terminal::SendBytes converted = terminal::SendTextBytes(text, hex, new_line, encoding());
    if (!converted.ok) {
        start.refusal = QStringLiteral("数据格式有误!");
        return start;
    }
    if (converted.bytes.isEmpty())
        return start;
    // send_all goes to 0 before the request is sent, so a timed tick or a second click during the
    // transfer is turned away at the check above.
    send_all = 0;
    start.started = true;
    Await();
    const int count = converted.bytes.size();
    transfer->start(page->rcvClass, read ? protocol::WriteReadLine(count, *read) : protocol::WriteLine(count),
                    converted.bytes);
    return start;
}

void Terminal::Reply(const Report &report)
{
    // "?D" carries received data and never touches the transfer. "!W" makes the next block start
    // with a stamp; "!D" adds the confirmed chunk to the send total.
    if (report.startsWith("?D")) {
        Receive(report.data());
        return;
    }
    if (report.startsWith("!W")) {
        is_first_rcv = 1;
    } else if (report.startsWith("!D")) {
        send_count_sum += send_count_now;
        send_count_now = 0;
        w.send_count->setText(QString::number(send_count_sum));
    } else {
        return;
    }
    // A direct reply supersedes any withheld copy. inFlight then gives the bytes of the next chunk
    // waiting for its "!D", and only when the whole write is done does the busy page become ready.
    has_withheld = false;
    const Transfer::Step step = transfer->take(report).step;
    send_count_now = transfer->inFlight();
    if (step == Transfer::Step::Written && send_all == 0) {
        send_all = 1;
        emit transferEnded();
    }
}

void Terminal::Receive(const QByteArray &bytes)
{
    // The total counts raw bytes, but its display is refreshed only by Flush. Once the shown text
    // reaches receive_limit (for example 10020 of 10000), the next block starts in an emptied
    // area.
    rcv_count_sum += bytes.size();
    if (w.rcv_area->textLength() >= receive_limit)
        w.rcv_area->clear();
    QString text;
    if (is_first_rcv == 1) {
        is_first_rcv = 0;
        if (w.time_stamp->isChecked())
            text = terminal::TimeStamp(QDateTime::currentDateTime());
    }
    const QString shown = decoder.text(bytes, w.hex_show->isChecked());
    text += shown;
    w.rcv_area->appendText(text);
    // The log gets the decoded text without the time stamp.
    if (w.log && w.log->active())
        w.log->append(shown);
}

void Terminal::SetEncoding(terminal::Encoding encoding)
{
    decoder.setEncoding(encoding);
}

void Terminal::Flush()
{
    w.rcv_count->setText(QString::number(rcv_count_sum));
}

void Terminal::Abandon()
{
    transfer->stop();
    has_withheld = false;
    send_count_now = 0;
    send_all = 1;
}

void Terminal::ClearCounts()
{
    // send_count_now is kept, so a chunk still in flight is added to the zeroed total when its
    // "!D" comes.
    send_count_sum = 0;
    rcv_count_sum = 0;
    w.send_count->setText(QStringLiteral("0"));
    Flush();
    w.rcv_area->clear();
}
