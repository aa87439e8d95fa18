#pragma once
// What the UART, I2C and SPI pages share: the receive area above the send area, the send and
// display options with the counters, the timed send, and the transfer and display state
// (`terminal`) that takes the replies of the open page.

#include "buses/buspage.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QVBoxLayout;
class ReceiveArea;
class ReceiveLog;
class RememberedSettings;
class Terminal;

// What tells one terminal page from another.
struct TerminalKind {
    BusModule module;
    const char *not_open_text; // "定时发送" clicked while the page is closed
    const char *time_out_text; // a transfer's reply never came
    int receive_limit;         // characters in the receive area at which it is cleared
    const char *send_text;     // the send area's first text
    const char *send_note;     // a red note under the send area, or nullptr
    bool hex;                  // "Hex显示" and "Hex发送" checked at first
    int interval_max;          // the longest timed-send interval, ms
    const char *settings_group; // the page's group in the settings file
};

class TerminalPage : public BusPage
{
    Q_OBJECT
public:
    // 1: a new transfer may start; 0: one is running.
    int send_all = 1;
    Terminal *terminal = nullptr;
    QTimer *time_send = nullptr;

    ReceiveArea *rcv_area = nullptr;
    QPlainTextEdit *send_area = nullptr;
    QLineEdit *send_count_edit = nullptr;
    QLineEdit *rcv_count_edit = nullptr;
    QCheckBox *timed_box = nullptr;
    QLineEdit *interval_edit = nullptr;
    QCheckBox *hex_show_box = nullptr;
    QCheckBox *hex_send_box = nullptr;
    QCheckBox *new_line_box = nullptr;
    QCheckBox *stamp_box = nullptr;
    // "编码:", the encoding of the text sent and shown.
    QComboBox *encoding_box = nullptr;
    // Under the receive area: "保存接收" writes the receive area as shown to a file; "记录到文件"
    // appends every received block to a file with the stamp chosen beside it.
    QPushButton *save_rcv_button = nullptr;
    QCheckBox *log_box = nullptr;
    QComboBox *log_clock_box = nullptr;
    ReceiveLog *receive_log = nullptr;

    // The shared controls; the pages add their settings.
    void RememberSettings() override;

    // A timed send with interval 0 whose send area gives nothing to send tries again after
    // this pause.
    static constexpr int RetryPause = 100; // ms

public slots:
    // The send operation of the page, run by the timed send too.
    virtual void SendData() = 0;
    // "定时发送" clicked: refused while the page is closed; else the timed send starts with the
    // interval (an empty field counts as 0) or stops. Interval 0 sends again as soon as the
    // previous transfer has ended.
    void TimeSend();
    // "保存接收": asks for a file and writes the receive area's text to it.
    void SaveReceived();
    // "记录到文件" clicked: asks for a file and starts the log, or stops it.
    void LogToFile();

protected:
    // Makes the areas, the options and the counters; the page adds its settings rows (the
    // shared controls among them) and its groups under the settings.
    TerminalPage(const TerminalKind &kind, QWidget *parent);

    // A row of the group "设置"; keyboard focus goes through the rows in order.
    void addSettingRow(QWidget *left, QWidget *right = nullptr);
    QWidget *label(const char *text);
    // Takes the send area as a new transfer and sends its request ("?W", or "?WR" with a read
    // count): false when nothing is to be sent (a text without byte form is refused with a notice).
    bool StartSend(std::optional<int> read = std::nullopt);
    // Ends the timed send and drops what is left of a transfer.
    void StopSending();
    void Reply(const Report &report) override;
    // A transfer's reply went unanswered for Terminal::ReplyLimit: the time-out text, then
    // TransferLost.
    void ReplyMissing();
    // The port after a transfer lost its reply; here the page is ready and the timed send goes on.
    virtual void TransferLost();
    // A transfer ended (its last "!D", or its reply never came).
    void TransferOver();

    // The column right of the areas, holding the group "设置" first.
    QVBoxLayout *right_column = nullptr;
    // The page's settings in the settings file, once RememberSettings has run.
    RememberedSettings *remembered = nullptr;

private:
    // One send of the timed send; with interval 0 the next one follows the end of this one.
    void TimedTick();
    // A file name from the save dialog, starting in the last folder; empty when cancelled.
    QString chooseFile(const QString &caption, const QString &filter);

    const char *not_open_text;
    const char *time_out_text;
    const char *settings_group;
    bool send_on_reply = false; // the timed send runs with interval 0
    QGridLayout *settings_grid = nullptr;
    int setting_rows = 0;
    QWidget *last_focus = nullptr;
};
