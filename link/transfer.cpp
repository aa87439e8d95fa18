/*
 * Runs one write exchange as a state machine. start() sends the request line and awaits "!W".
 * take() matches each report against the reply the current state awaits and sends chunks as the
 * pacing option says, and stop() resets everything. A single-shot timer armed before each awaited
 * reply emits replyMissing() when it runs out and leaves the state as it was.
 */
#include "link/transfer.h"

#include "link/protocol.h"
#include "link/rcvdata.h"

#include <QTimer>

Transfer::Transfer(QObject *parent) : Transfer(Options{}, parent) {}

Transfer::Transfer(const Options &options, QObject *parent) : QObject(parent), opts(options), limit(new QTimer(this))
{
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
    connect(limit, &QTimer::timeout, this, &Transfer::replyMissing);
}

void Transfer::setOptions(const Options &options)
{
    opts = options;
}

void Transfer::start(RcvData *l, const QByteArray &line, const QByteArray &payload, int read)
{
    start(l, line, protocol::Chunks(payload), read);
}

void Transfer::start(RcvData *l, const QByteArray &line, const QList<QByteArray> &list, int read)
{
    // Any earlier transfer is cleared first, so its late replies no longer match. sent_bytes is
    // reset here and not in stop(), so the total outlives the end of a transfer.
    stop();
    link = l;
    chunks = list;
    sent_bytes = 0;
    read_wanted = read;
    state = State::AwaitW;
    arm();
    send(line, {});
}

void Transfer::stop()
{
    limit->stop();
    state = State::Idle;
    chunks.clear();
    next = 0;
    in_flight = 0;
    read_wanted = read_count = 0;
}

bool Transfer::awaiting() const
{
    return state == State::AwaitW || state == State::AwaitD || state == State::AwaitData;
}

int Transfer::inFlight() const
{
    return state == State::AwaitD ? in_flight : 0;
}

void Transfer::arm()
{
    if (opts.reply_limit_ms > 0)
        limit->start(opts.reply_limit_ms);
}

void Transfer::send(const QByteArray &line, const QByteArray &data)
{
    if (link)
        link->SendData(link->GetSend(line, data));
}

void Transfer::sendChunk(State then)
{
    const QByteArray bytes = chunks.at(next++);
    // state and in_flight are set before the send. Only AwaitD arms the limit, since AllOnAccept
    // and OnCall pacing await no "!D".
    state = then;
    in_flight = bytes.size();
    sent_bytes += bytes.size();
    if (then == State::AwaitD)
        arm();
    send(protocol::ChunkLine(bytes.size()), opts.check_byte ? protocol::ChunkData(bytes) : bytes);
}

void Transfer::sendNext()
{
    if (state == State::Sending && left() > 0)
        sendChunk(left() == 1 ? State::Idle : State::Sending);
}

Transfer::Taken Transfer::take(const Report &report)
{
    // In Idle and Sending the chosen prefix goes unused, because awaiting() is false there.
    const char *awaited = state == State::AwaitW ? "!W" : state == State::AwaitD ? "!D" : "?D";
    if (!awaiting() || !report.startsWith(awaited))
        return {};
    limit->stop();
    if (const QString error = ReplyError(report); !error.isEmpty()) {
        stop();
        return {Step::Failed, error};
    }
    if (state == State::AwaitData) {
        read_count += report.data().size();
        if (read_count >= read_wanted)
            stop();
        else
            arm();
        return {Step::Data, {}};
    }
    if (state == State::AwaitW && opts.pacing != Pacing::PerReply) {
        state = State::Sending;
        if (opts.pacing == Pacing::AllOnAccept) {
            // sendNext() sends the last chunk with state Idle, which ends the loop; for example,
            // three chunks go as Sending, Sending, Idle.
            while (state == State::Sending && left() > 0)
                sendNext();
        }
        // With no chunks at all, or after AllOnAccept has sent them all, nothing is left to await.
        if (left() == 0)
            state = State::Idle;
        return {Step::Accepted, {}};
    }
    const bool first = state == State::AwaitW;
    if (left() > 0) {
        sendChunk(State::AwaitD);
        return {first ? Step::Accepted : Step::Acknowledged, {}};
    }
    // Reached on the "!D" of the last chunk in PerReply pacing, or on "!W" when the payload had no
    // chunks.
    in_flight = 0;
    if (read_wanted > 0) {
        state = State::AwaitData;
        arm();
    } else {
        state = State::Idle;
    }
    return {Step::Written, {}};
}
