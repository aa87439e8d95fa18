#pragma once
// What the UART, I2C and SPI terminals share: turning the send text into bytes, the data phase
// of a write, the receive display with its time stamp, the counters and the timed send.

#include "link/report.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

class ModulePage;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTimer;
class QWidget;
class ReceiveArea;

namespace terminal {

// The send text as bytes. ok is false for a hex text with other characters than hex digits,
// blanks and line ends, and for a plain text holding a character above 255 (no byte form).
struct SendBytes {
    bool ok = true;
    QByteArray bytes;
};
SendBytes SendTextBytes(const QString &text, bool hex, bool new_line);

// Received bytes as shown: "41 00 C8 " in hex; as text a 0 byte is left out and bytes of 128
// or more show as "?".
QString DisplayText(const QByteArray &bytes, bool hex);

// "[2026.03.01-09:05:07]"
QString TimeStamp(const QDateTime &now);

// The error message a report carries. A data report is searched only in its line, so bytes
// received from the bus that happen to spell a keyword are shown, not taken for an error.
QString ReplyError(const Report &report);

// The next data chunk of a transfer: the first min(48, n) bytes leave `send_data`.
struct Chunk {
    QByteArray line; // "?D 0 30 \r\n"
    QByteArray data; // the bytes and their check byte
    int count = 0;
};
Chunk TakeChunk(QByteArray &send_data);

// Width of the page's buttons, boxes and edit lines: screen height / 11.
int ControlWidth();
// A combo box that shows its choice in a read-only line from its start, with the choice as tip.
QComboBox *ChoiceBox(const QStringList &choices, QWidget *parent);
QGroupBox *BlueGroup(const QString &title, QWidget *parent);

} // namespace terminal

// The transfer and display state of one terminal page. The page owns its open state and its
// module flag; this carries the data phase ("!W", "!D"), the counters and the receive area.
class Terminal : public QObject
{
    Q_OBJECT
public:
    struct Widgets {
        ReceiveArea *rcv_area = nullptr;
        QLineEdit *send_count = nullptr;
        QLineEdit *rcv_count = nullptr;
        QCheckBox *hex_show = nullptr;
        QCheckBox *time_stamp = nullptr;
    };

    // `send_all` is the page's ready flag (1: a new transfer may start); `receive_limit` the
    // number of characters at which the receive area is cleared before the next block.
    Terminal(ModulePage *page, int &send_all, int receive_limit, const Widgets &widgets);

    QByteArray send_data;    // bytes of the current transfer not yet sent
    int send_count_now = 0;  // bytes in the chunk waiting for its "!D"
    qint64 send_count_sum = 0;
    qint64 rcv_count_sum = 0;
    int is_first_rcv = 1;

    // Takes the send text as a new transfer. False (nothing to send) when the text is empty, a
    // transfer is running, the text has no byte form ("数据格式有误!") or yields no byte.
    bool BeginSend(const QString &text, bool hex, bool new_line);
    // "!W", "!D" and data reports of an open page; other reports are ignored.
    void Reply(const Report &report);
    void Receive(const QByteArray &bytes);
    // Drops what is left of a transfer; the page is ready again.
    void Abandon();
    // Both counters to 0 and the receive area emptied.
    void ClearCounts();

    // "定时发送" clicked: refused with `not_open_text` while the page is closed, else starts
    // or stops the timer with the interval field's value. False when refused.
    bool TimeSend(bool is_open, const QString &not_open_text, QCheckBox *box, QLineEdit *interval,
                  QTimer *timer);

    // The receive counter is put on screen with the received text, a few times a second; this
    // does it at once.
    void Flush();

private:
    void SendChunk();

    ModulePage *page;
    int &send_all;
    int receive_limit;
    Widgets w;
};
