/*
 * Builds the part shared by the terminal pages: the receive area with its encoding, save and log
 * controls above the send area, the counters and option boxes, and a settings grid in the right
 * column that each page fills through addSettingRow. A Terminal takes the page's send_all by
 * reference and runs the transfers; the page reacts to its transferEnded and replyMissing signals.
 * The timed send either fires a repeating timer at the interval or, at interval 0, sends again
 * each time a transfer ends, with a single-shot retry timer when nothing was sent.
 * RememberSettings creates the settings store that subclasses add their own keys to afterwards.
 */
#include "buses/terminalpage.h"

#include "buses/receivearea.h"
#include "buses/receivelog.h"
#include "buses/terminal.h"
#include "pages/rememberedsettings.h"
#include "session/runfolder.h"
#include "session/settings.h"
#include "support/lastfolder.h"
#include "support/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

namespace {
// Digits for a number from 0 to `top`: a longer or larger number cannot be typed or pasted.
class IntervalValidator : public QValidator
{
public:
    IntervalValidator(int top, QObject *parent) : QValidator(parent), top(top) {}
    // The value is checked after each digit, so with a top of 10000 the text "10001" turns Invalid
    // at its last digit and cannot be entered. The value stays at most top before it is multiplied
    // by 10, and qint64 holds that product. An empty field is Intermediate so it can be erased;
    // TimeSend counts it as 0.
    State validate(QString &input, int &) const override
    {
        if (input.isEmpty())
            return Intermediate;
        qint64 value = 0;
        for (QChar c : input) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
            value = value * 10 + (c.unicode() - '0');
            if (value > top)
                return Invalid;
        }
        return Acceptable;
    }

private:
    int top;
};
} // namespace

TerminalPage::TerminalPage(const TerminalKind &kind, QWidget *parent)
    : BusPage(kind.module, parent), not_open_text(kind.not_open_text), time_out_text(kind.time_out_text),
      settings_group(kind.settings_group)
{
    auto *rcv_group = terminal::BlueGroup(QStringLiteral("接收区"), this);
    rcv_area = new ReceiveArea(rcv_group);
    auto *rcv_layout = new QVBoxLayout(rcv_group);
    rcv_layout->addWidget(rcv_area);
    save_rcv_button = new QPushButton(QStringLiteral("保存接收"), rcv_group);
    log_box = new QCheckBox(QStringLiteral("记录到文件"), rcv_group);
    log_clock_box = terminal::ChoiceBox({QStringLiteral("相对时间"), QStringLiteral("系统时间")}, rcv_group);
    receive_log = new ReceiveLog(this);
    QStringList encoding_labels;
    for (const terminal::EncodingChoice &choice : terminal::encodings)
        encoding_labels << QString::fromLatin1(choice.label);
    encoding_box = terminal::ChoiceBox(encoding_labels, rcv_group);
    auto *log_row = new QHBoxLayout;
    log_row->addWidget(new QLabel(QStringLiteral("编码:"), rcv_group));
    log_row->addWidget(encoding_box);
    log_row->addWidget(save_rcv_button);
    log_row->addWidget(log_box);
    log_row->addWidget(log_clock_box);
    log_row->addStretch(1);
    rcv_layout->addLayout(log_row);
    auto *send_group = terminal::BlueGroup(QStringLiteral("发送区"), this);
    send_area = new QPlainTextEdit(QString::fromUtf8(kind.send_text), send_group);
    auto *send_layout = new QVBoxLayout(send_group);
    send_layout->addWidget(send_area);
    if (kind.send_note) {
        auto *note = new QLabel(QString::fromUtf8(kind.send_note), send_group);
        note->setStyleSheet(QStringLiteral("color: red;"));
        note->setWordWrap(true);
        send_layout->addWidget(note);
    }
    auto *left = new QVBoxLayout;
    left->addWidget(rcv_group, 3);
    left->addWidget(send_group, 1);
    // The tab chain starts at the send area; addSettingRow appends each focusable settings control
    // after it.
    last_focus = send_area;

    send_count_edit = new QLineEdit(QStringLiteral("0"), this);
    send_count_edit->setReadOnly(true);
    rcv_count_edit = new QLineEdit(QStringLiteral("0"), this);
    rcv_count_edit->setReadOnly(true);
    timed_box = new QCheckBox(QStringLiteral("定时发送"), this);
    interval_edit = new QLineEdit(QStringLiteral("1000"), this);
    interval_edit->setValidator(new IntervalValidator(kind.interval_max, interval_edit));
    hex_show_box = new QCheckBox(QStringLiteral("Hex显示"), this);
    hex_show_box->setChecked(kind.hex);
    hex_send_box = new QCheckBox(QStringLiteral("Hex发送"), this);
    hex_send_box->setChecked(kind.hex);
    new_line_box = new QCheckBox(QStringLiteral("发送新行"), this);
    stamp_box = new QCheckBox(QStringLiteral("时间戳"), this);
    const int width = ControlWidth();
    for (QWidget *w : {send_count_edit, rcv_count_edit, interval_edit})
        w->setFixedWidth(width);

    auto *settings_group = terminal::BlueGroup(QStringLiteral("设置"), this);
    settings_grid = new QGridLayout(settings_group);
    right_column = new QVBoxLayout;
    right_column->addWidget(settings_group);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right_column);

    time_send = new QTimer(this);
    // Terminal holds send_all by reference, so the page and the terminal read and write one flag.
    terminal = new Terminal(this, send_all, kind.receive_limit,
                            {rcv_area, send_count_edit, rcv_count_edit, hex_show_box, stamp_box, receive_log});
    // The index maps to Encoding in the order of terminal::encodings; qMax turns the -1 index of
    // an empty box into Latin-1.
    connect(encoding_box, QOverload<int>::of(&QComboBox::currentIndexChanged), terminal,
            [this](int index) { terminal->SetEncoding(terminal::Encoding(qMax(0, index))); });
    // A character begun in text is not ended in hex.
    connect(hex_show_box, &QCheckBox::toggled, terminal, [this] { terminal->SetEncoding(terminal->encoding()); });
    connect(save_rcv_button, &QPushButton::clicked, this, &TerminalPage::SaveReceived);
    connect(log_box, &QCheckBox::clicked, this, &TerminalPage::LogToFile);
    // When the log fails, the box is unchecked and the clock choice unlocked, the same state a
    // manual stop leaves.
    connect(receive_log, &ReceiveLog::failed, this, [this](const QString &reason) {
        log_box->setChecked(false);
        log_clock_box->setEnabled(true);
        notice(QMessageBox::Warning, QStringLiteral("记录文件写入失败: ") + reason);
    });
    connect(timed_box, &QCheckBox::clicked, this, &TerminalPage::TimeSend);
    connect(time_send, &QTimer::timeout, this, &TerminalPage::TimedTick);
    connect(terminal, &Terminal::transferEnded, this, &TerminalPage::TransferOver);
    connect(terminal, &Terminal::replyMissing, this, &TerminalPage::ReplyMissing);
}

void TerminalPage::ReplyMissing()
{
    notice(QMessageBox::Information, QString::fromUtf8(time_out_text));
    TransferLost();
}

// The base page only lets the timed send go on; UART overrides this to restart its port.
void TerminalPage::TransferLost()
{
    TransferOver();
}

void TerminalPage::addSettingRow(QWidget *left, QWidget *right)
{
    // Rows are numbered in call order, and right may be null for a one-cell row. Each focusable
    // widget is chained after the previous one, so tab order goes through the rows left then
    // right, skipping widgets with NoFocus such as labels.
    const int row = setting_rows++;
    settings_grid->addWidget(left, row, 0);
    if (right)
        settings_grid->addWidget(right, row, 1);
    for (QWidget *w : {left, right}) {
        if (!w || w->focusPolicy() == Qt::NoFocus)
            continue;
        setTabOrder(last_focus, w);
        last_focus = w;
    }
}

QWidget *TerminalPage::label(const char *text)
{
    return new QLabel(QString::fromUtf8(text), this);
}

bool TerminalPage::StartSend(std::optional<int> read)
{
    const Terminal::Start start =
        terminal->BeginSend(send_area->toPlainText(), hex_send_box->isChecked(), new_line_box->isChecked(), read);
    // The refusal is shown even though nothing started; an empty text or a busy page returns false
    // with no notice.
    if (!start.refusal.isEmpty())
        notice(QMessageBox::Warning, start.refusal);
    return start.started;
}

void TerminalPage::StopSending()
{
    timed_box->setChecked(false);
    time_send->stop();
    // With send_on_reply cleared, a transfer end that comes later does not restart the interval-0
    // loop.
    send_on_reply = false;
    terminal->Abandon();
}

void TerminalPage::Reply(const Report &report)
{
    terminal->Reply(report);
}

void TerminalPage::TimeSend()
{
    if (!running()) {
        notice(QMessageBox::Warning, QString::fromUtf8(not_open_text));
        timed_box->setChecked(false);
        return;
    }
    // A running timer and the interval-0 loop are stopped first, so a click restarts with the
    // current interval and unchecking just stops.
    time_send->stop();
    send_on_reply = false;
    if (!timed_box->isChecked())
        return;
    if (interval_edit->text().isEmpty())
        interval_edit->setText(QStringLiteral("0"));
    // Forcing send_all to 1 means the first tick is not turned away even if the flag was left at
    // 0.
    send_all = 1;
    const int interval = interval_edit->text().toInt();
    // A positive interval repeats: 500 sends every 500 ms whether or not the last transfer ended,
    // and SendData is turned away while send_all is 0. At interval 0 the timer is single-shot and
    // serves only the retry pause.
    time_send->setSingleShot(interval == 0);
    if (interval > 0) {
        time_send->start(interval);
        return;
    }
    // Interval 0: the replies drive the sends, no timer runs while a transfer does.
    send_on_reply = true;
    TimedTick();
}

void TerminalPage::TimedTick()
{
    SendData();
    // send_all still at 1 after SendData means nothing started (empty text, refusal, no link), so
    // the interval-0 loop tries again after RetryPause; a started transfer leaves it at 0, and
    // TransferOver brings the next tick.
    if (send_on_reply && send_all == 1)
        time_send->start(RetryPause);
}

void TerminalPage::TransferOver()
{
    // Runs on transferEnded and after a lost reply; only the interval-0 loop goes on, and only
    // while the box is checked and the page runs.
    if (send_on_reply && timed_box->isChecked() && running())
        TimedTick();
}

QString TerminalPage::chooseFile(const QString &caption, const QString &filter)
{
    const QString path = Prompts::instance().saveFileName(this, caption, lastfolder::Folder(FileKind::Text), filter);
    lastfolder::Remember(FileKind::Text, path);
    return path;
}

void TerminalPage::SaveReceived()
{
    // Flush first, so the counter on screen matches the text being saved. A cancelled dialog does
    // nothing; a write error is shown with its reason.
    terminal->Flush();
    const QString path = chooseFile(QStringLiteral("保存接收"), QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    const QString reason = receivelog::SaveText(path, rcv_area->toPlainText());
    if (!reason.isEmpty())
        notice(QMessageBox::Warning, QStringLiteral("保存失败: ") + reason);
}

void TerminalPage::LogToFile()
{
    if (!log_box->isChecked()) {
        receive_log->stop();
        log_clock_box->setEnabled(true);
        return;
    }
    const QString path = chooseFile(QStringLiteral("记录到文件"), QStringLiteral("记录文件 (*.log);;所有文件 (*)"));
    // The clock is read when the log starts, and the choice stays locked while logging, so one
    // file uses one clock. Index 1 is the wall clock; any other index is relative.
    const auto clock = log_clock_box->currentIndex() == 1 ? receivelog::Clock::WallClock : receivelog::Clock::Relative;
    const QString reason = path.isEmpty() ? QString() : receive_log->start(path, clock);
    // A cancelled dialog or a failed open unchecks the box again; only a failed open gives a
    // warning.
    if (path.isEmpty() || !reason.isEmpty()) {
        log_box->setChecked(false);
        if (!reason.isEmpty())
            notice(QMessageBox::Warning, QStringLiteral("记录文件无法打开: ") + reason);
        return;
    }
    log_clock_box->setEnabled(false);
}

void TerminalPage::RememberSettings()
{
    namespace keys = settings::remembered;
    // Subclasses call this before adding their keys, since remembered is null until here. The last
    // folder is read from the store into lastfolder.
    remembered = new RememberedSettings(QString::fromLatin1(settings_group), this);
    remembered->add(keys::Interval, interval_edit);
    remembered->add(keys::HexShow, hex_show_box);
    remembered->add(keys::HexSend, hex_send_box);
    remembered->add(keys::NewLine, new_line_box);
    remembered->add(keys::TimeStamp, stamp_box);
    remembered->add(keys::Encoding, encoding_box);
    remembered->add(keys::LogClock, log_clock_box);
    lastfolder::Adopt(FileKind::Text, remembered->text(keys::LastFolder));
}
