#pragma once
// What the bus terminals share: turning the send text into bytes, the error test of replies,
// the write with its data phase, the receive display with its time stamp and the counters, and the
// pieces the pages are built from (control width, choice boxes, blue groups).

#include "engines/buses/choice.h"
#include "link/report.h"
#include "support/screenunit.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

class ModulePage;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTextDecoder;
class QTimer;
class QWidget;
class ReceiveArea;
class ReceiveLog;
class Transfer;

namespace terminal {

// The text encodings of the send text and of the received text shown, in the order of the
// "编码:" choice. Latin-1 sends one byte per character up to 255 and shows bytes of 128 or
// more as "?"; the others go through the codec of that name.
enum class Encoding { Latin1, Utf8, Gb18030 };
struct EncodingChoice {
    const char *label;
    const char *codec; // nullptr for Latin-1
};
extern const std::array<EncodingChoice, 3> encodings;

// The send text as bytes. ok is false for a hex text with other characters than hex digits,
// blanks and line ends, and for a plain text holding a character the encoding has no bytes
// for (above 255 in Latin-1).
struct SendBytes {
    bool ok = true;
    QByteArray bytes;
};
SendBytes SendTextBytes(const QString &text, bool hex, bool new_line, Encoding encoding = Encoding::Latin1);

// Received bytes as shown: "41 00 C8 " in hex; as text a 0 byte is left out and bytes of 128
// or more show as "?".
QString DisplayText(const QByteArray &bytes, bool hex);

// "[2026.03.01-09:05:07]"
QString TimeStamp(const QDateTime &now);

// The received blocks of a page as shown, in hex or as text of the page's encoding. A
// character whose bytes are split over two blocks is shown whole with the second one.
class ReceiveDecoder
{
public:
    ReceiveDecoder();
    ~ReceiveDecoder();
    void setEncoding(Encoding encoding);
    Encoding encoding() const { return current; }
    // Forgets the start of a character still waiting for its other bytes.
    void reset();
    QString text(const QByteArray &bytes, bool hex);

private:
    Encoding current = Encoding::Latin1;
    std::unique_ptr<QTextDecoder> decoder; // none for Latin-1
};

// A combo box that shows its choice in a read-only line from its start, with the choice as tip;
// as wide as its longest choice needs, and at least as wide as the other controls.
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
        ReceiveLog *log = nullptr; // takes every received block as shown while it is active
    };

    // `send_all` is the page's ready flag (1: a new transfer may start); `receive_limit` the
    // number of characters at which the receive area is cleared before the next block.
    Terminal(ModulePage *page, int &send_all, int receive_limit, const Widgets &widgets);

    int send_count_now = 0; // bytes in the chunk waiting for its "!D"
    qint64 send_count_sum = 0;
    qint64 rcv_count_sum = 0;
    int is_first_rcv = 1;

    // What became of a send: started, or not (the text is empty, a transfer is running, the
    // text yields no byte); a text without byte form is refused with the message to show.
    struct Start {
        bool started = false;
        QString refusal;
    };
    // Takes the send text as a new transfer and sends its request: "?W 0 n", or with a read
    // count "?WR 0 0 n r".
    Start BeginSend(const QString &text, bool hex, bool new_line, std::optional<int> read = std::nullopt);
    // The encoding of the text sent and shown.
    void SetEncoding(terminal::Encoding encoding);
    terminal::Encoding encoding() const { return decoder.encoding(); }
    // "!W", "!D" and data reports of an open page; other reports are ignored.
    void Reply(const Report &report);
    void Receive(const QByteArray &bytes);
    // Drops what is left of a transfer; the page is ready again.
    void Abandon();
    // True while a request of the transfer waits for its "!W" or "!D".
    bool awaiting() const;
    // Both counters to 0 and the receive area emptied.
    void ClearCounts();

    // The receive counter is put on screen with the received text, a few times a second; this
    // does it at once.
    void Flush();

    // How long a request of the transfer waits for its reply before the transfer ends. Longer
    // than the link's own reply watch, which closes the page when the reply is simply missing.
    static constexpr int ReplyLimit = 1500; // ms

signals:
    // The last "!D" of a transfer came: the page is ready for the next one.
    void transferEnded();
    // A request of the transfer went unanswered for ReplyLimit although the page stayed open;
    // the transfer is dropped and the page is ready again.
    void replyMissing();

private:
    // A transfer begins: setting modules are listened to for its replies.
    void Await();
    void ReplyLimitReached();
    // A report delivered to a setting module (supply voltage, PWM, generator). While one of them
    // waits, the link withholds every report from the terminals; a "!W" or "!D" among them is the
    // reply this transfer waits for, taken up once no setting module waits any more.
    void Overheard(const Report &report);
    void TakeWithheld();

    ModulePage *page;
    int &send_all;
    int receive_limit;
    Widgets w;
    terminal::ReceiveDecoder decoder;
    Transfer *transfer = nullptr;
    Report withheld; // a reply withheld from the page, while has_withheld
    bool has_withheld = false;
    bool take_posted = false; // TakeWithheld is queued
};
