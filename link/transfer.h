#pragma once
// One write exchange with the adapter: the request line ("?W 0 n", "?WR 0 0 n r", or the firmware
// loader's own "?W"), its "!W", the payload in data chunks "?D 0 k" with their check byte, one per
// "!D", and for a write-read the data reports of its read. Every page and engine that writes to the
// adapter runs its writes through one of these; it hands each report it is given to take() and acts
// on what the transfer says became of it.
//
// The transfer takes only the reply it awaits, and data reports only after the last "!D" of its
// own request, so a reply late for a transfer that was stopped or replaced is never taken. It
// checks the reply it awaits for an error keyword; other reports are its user's. The state is set
// and the limit armed before each write, so a write that fails (and reports back at once through
// the link) finds the transfer waiting for its reply.

#include "link/report.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class RcvData;

class Transfer : public QObject
{
    Q_OBJECT
public:
    // How the chunks go once the "!W" came.
    enum class Pacing {
        PerReply,    // one chunk on "!W", each next one on the "!D" of the one before
        AllOnAccept, // every chunk on "!W"; their "!D" replies are not awaited (CAN frame records)
        OnCall,      // each chunk when the user calls sendNext(), from "!W" on; "!D" replies are not
                     // awaited (the CAN bootloader paces its records by their echoes)
    };
    struct Options {
        // The limit on each reply awaited, data reports of a read included; 0: none, the link's
        // reply watch is the only one. When it runs out, replyMissing() is emitted and the
        // transfer stands as it was, for its user to stop (or to take a reply it held back).
        int reply_limit_ms = 0;
        Pacing pacing = Pacing::PerReply;
        // Chunks carry their check byte; the adapter's firmware loader takes image bytes without.
        bool check_byte = true;
    };

    enum class Step {
        Ignored,      // not the reply awaited: nothing done
        Failed,       // the reply awaited carries an error keyword; the transfer has ended
        Accepted,     // "!W": the chunks go as paced (the first, or all of them, have gone)
        Acknowledged, // the "!D" of a chunk; the next chunk has gone
        Written,      // the "!D" of the last chunk: the payload is written; a read's data follow
        Data,         // a data report of the read; the transfer ends once every byte came
    };
    struct Taken {
        Step step = Step::Ignored;
        QString error; // Failed: the keyword's message
    };

    explicit Transfer(QObject *parent = nullptr);
    explicit Transfer(const Options &options, QObject *parent = nullptr);

    // Applies to the transfers started from now on.
    void setOptions(const Options &options);
    const Options &options() const { return opts; }

    // Sends the request line over `link` and awaits its "!W". The payload goes in chunks of at
    // most 48 bytes, or as the given chunks each whole; `read` bytes are then awaited in data
    // reports (0: the transfer ends with its last "!D"). A transfer still running is dropped.
    void start(RcvData *link, const QByteArray &line, const QByteArray &payload, int read = 0);
    void start(RcvData *link, const QByteArray &line, const QList<QByteArray> &chunks, int read = 0);
    // Ends the transfer at once: nothing more is sent, no reply is taken, the limit stops.
    void stop();

    Taken take(const Report &report);
    // Pacing OnCall: sends the next chunk; nothing when none is left.
    void sendNext();

    // From start() until the last reply or data report awaited came, or stop().
    bool active() const { return state != State::Idle; }
    // A reply or a data report is awaited (not in the OnCall and AllOnAccept sending).
    bool awaiting() const;
    // Chunks not sent yet.
    int left() const { return int(chunks.size() - next); }
    // Data bytes of the chunk whose "!D" is awaited (0 when none is), and of every chunk this
    // transfer sent (kept after it ended, until the next start).
    int inFlight() const;
    qint64 sentBytes() const { return sent_bytes; }

signals:
    // The limit on a reply ran out (Options::reply_limit_ms).
    void replyMissing();

private:
    enum class State { Idle, AwaitW, AwaitD, Sending, AwaitData };

    void send(const QByteArray &line, const QByteArray &data);
    void sendChunk(State then);
    void arm();

    Options opts;
    QPointer<RcvData> link;
    State state = State::Idle;
    QList<QByteArray> chunks;
    int next = 0; // index of the next chunk to send
    int in_flight = 0;
    qint64 sent_bytes = 0;
    int read_wanted = 0;
    int read_count = 0;
    QTimer *limit;
};
