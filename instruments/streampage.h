#pragma once
// What the ADC page and the logic pen share: a start/stop button and a channel group, one
// "?M" exchange to open and one to close the stream, the data reports queued on arrival and
// decoded and drawn by a paint pass at a bounded rate while the stream is open.

#include "pages/modulepage.h"

#include <QList>
#include <QString>

#include <atomic>

// The close line of every stream the adapter runs: the ADC, the logic pen and the power monitor.
// Sent once when the device is opened, so that a stream left running (by a crash, another
// program) cannot feed the page opened next.
extern const char *const StreamCloseLines[3];

class QGroupBox;
class QPushButton;
class QTimer;

class StreamPage : public ModulePage
{
    Q_OBJECT
public:
    // What tells the two streams apart.
    struct Kind {
        ModuleHandle flag; // the link module whose flag the page sets while its stream runs
        const char *close_line;
        const char *opened_text;
        const char *closed_text;
    };
    static constexpr int PaintInterval = 40; // ms between paint passes while data arrive

    StreamPage(const Kind &kind, QWidget *parent);

    void start_init() override;
    void init_states() override;
    void OpenSet() override;
    void CloseSet() override;
    void CloseRunning() override;

    QPushButton *button1 = nullptr; // "开始" / "停止"
    QGroupBox *channel_group = nullptr;
    QTimer *time_paint = nullptr;
    int is_open = 0;
    int is_paint_over = 0;
    QList<Report> frames; // data reports not yet decoded, in order of arrival

    // One paint pass: decodes every queued report and updates the curves.
    void PaintData();

public slots:
    void DealData(const Report &report) override;

protected:
    // The start or stop of the button; false when a start was refused.
    virtual void Toggle() = 0;
    // Decodes the reports taken from the queue and updates the curves.
    virtual void Decode(const QList<Report> &reports) = 0;

    // Sends the start line: the queue is emptied first, so that no report of an earlier run
    // is decoded with this run's channels or time base.
    void StartStream(const QByteArray &line);
    void StopStream();

private:
    // A start or stop that timed out or was refused. The adapter may run all the same (a late or
    // lost reply), so it is told to stop, and the replies still owed cannot be told apart: every
    // start and stop is answered by the same "!M". The adapter answers in order, so a version
    // request follows the stop and the page takes no reply until its "!V" (or its time-out):
    // whatever came before belongs to the failed exchange. The button waits meanwhile.
    void Resettle();

    bool settling = false; // the version request after a failure is awaited

    Kind kind;
};
