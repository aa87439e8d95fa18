#include "engines/bootloader/canboottransport.h"

#include "link/protocol.h"
#include "link/rcvdata.h"
#include "engines/bootloader/canbootframes.h"

#include <QTimer>

using canboot::Answer;

CanBootTransport::CanBootTransport(QObject *parent)
    : BootTransport(parent), answer_timer(new QTimer(this)), canbootdata(new QTimer(this))
{
    answer_timer->setSingleShot(true);
    // A node gets its whole answer limit: a coarse timer may end it up to 5 % early.
    answer_timer->setTimerType(Qt::PreciseTimer);
    connect(answer_timer, &QTimer::timeout, this, &CanBootTransport::answerTimedOut);
    // The drain runs once after records came, never on its own.
    canbootdata->setSingleShot(true);
    connect(canbootdata, &QTimer::timeout, this, &CanBootTransport::CANBOOTdata);
}

bool CanBootTransport::waiting() const
{
    return answer_timer->isActive();
}

void CanBootTransport::writeFrame(const BootFrame &frame)
{
    cancel();
    if (!rcvClass) {
        emit aborted(QStringLiteral("设备未打开"));
        return;
    }
    operation = frame.operation;
    role = frame.role;
    const canboot::CanWrite write = canboot::Write(CAN_Prefix, frame);
    paced = write.paced;
    // A chip read's records are queued from its count frame on: the count's ACK and the data
    // follow one another closely.
    readchip = operation == BootOperation::ReadChip && role == FrameRole::Count;
    phase = Phase::Announced;
    // The router watches for "!W"; the answer limits begin once the records go.
    transfer.start(rcvClass, protocol::WriteLine(write.announced), write.records);
}

void CanBootTransport::awaitAnswer(BootOperation op)
{
    operation = op;
    phase = Phase::Answer;
    arm(AnswerLimitMs);
}

void CanBootTransport::awaitData(BootOperation op, int count)
{
    operation = op;
    data_count = count;
    collected.clear();
    phase = Phase::Data;
    arm(op == BootOperation::Verify ? CrcLimitMs : AnswerLimitMs);
    if (readchip && !can_frames_list.isEmpty())
        canbootdata->start(DrainDelayMs);
}

void CanBootTransport::cancel()
{
    phase = Phase::Idle;
    transfer.stop();
    collected.clear();
    answer_timer->stop();
    canbootdata->stop();
    can_frames_list.clear();
    readchip = false;
    count_acked = false;
}

void CanBootTransport::DealData(const Report &report)
{
    if (phase == Phase::Idle && !readchip)
        return;
    if (report.isOverTime()) {
        cancel();
        emit aborted(QString());
        return;
    }
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        cancel();
        emit aborted(error);
        return;
    }
    if (report.startsWith("!W")) {
        if (phase != Phase::Announced || transfer.take(report).step != Transfer::Step::Accepted)
            return;
        if (paced)
            return sendNext();
        while (transfer.left() > 0)
            sendNext();
        return;
    }
    if (!report.startsWith("?D"))
        return; // the "!D" of each record
    if (readchip) {
        can_frames_list.append(report);
        if (!canbootdata->isActive())
            canbootdata->start(DrainDelayMs);
        return;
    }
    takeRecord(report);
}

void CanBootTransport::takeRecord(const Report &report)
{
    const Answer a = canboot::check_succ(report);
    switch (phase) {
    case Phase::Idle:
    case Phase::Announced:
        return;
    case Phase::Sending:
        // Each echo lets the next record go; the target has nothing to say before the frame
        // is whole.
        if (a != Answer::Echo)
            return answer(BootReply::Nack);
        if (transfer.left() > 0)
            sendNext();
        return;
    case Phase::FrameAnswer:
        if (a == Answer::Echo)
            return;
        return answer(a == Answer::Nack ? BootReply::Nack : BootReply::Ack);
    case Phase::Answer:
        // The blank check's result is the record that comes; the go's second ACK lets echoes
        // pass.
        if (a == Answer::Echo && operation != BootOperation::BlankCheck)
            return;
        return answer(a == Answer::Ack ? BootReply::Ack : BootReply::Nack);
    case Phase::Data: {
        const std::optional<QByteArray> value =
            operation == BootOperation::Verify ? canboot::CrcAnswer(report) : canboot::ReadDataAnswer(report);
        if (!value)
            return answer(BootReply::Nack);
        return answer(BootReply::Data, *value);
    }
    }
}

void CanBootTransport::CANBOOTdata()
{
    while (!can_frames_list.isEmpty()) {
        if (!count_acked) {
            if (phase != Phase::FrameAnswer)
                return;
            const Answer a = canboot::check_succ(can_frames_list.takeFirst());
            if (a == Answer::Echo)
                continue;
            if (a != Answer::Ack)
                return answer(BootReply::Nack);
            count_acked = true;
            // The data that follow stay queued until the engine asks for them.
            return answer(BootReply::Ack);
        }
        if (phase != Phase::Data)
            return;
        const Report report = can_frames_list.takeFirst();
        if (canboot::check_succ(report) == Answer::Echo)
            continue;
        const std::optional<QByteArray> bytes = canboot::ReadRecordData(report);
        if (!bytes)
            return answer(BootReply::Nack);
        collected += *bytes;
        if (collected.size() >= data_count)
            return answer(BootReply::Data, collected.left(data_count));
    }
}

void CanBootTransport::sendNext()
{
    // Once the frame is out, the target's answer is awaited; until then the next echo.
    if (transfer.left() == 1) {
        phase = Phase::FrameAnswer;
        arm(role == FrameRole::Erase ? EraseLimitMs : AnswerLimitMs);
    } else {
        phase = Phase::Sending;
        arm(AnswerLimitMs);
    }
    transfer.sendNext();
}

void CanBootTransport::arm(int ms)
{
    answer_timer->start(ms);
}

void CanBootTransport::answer(BootReply::Kind kind, const QByteArray &data)
{
    answer_timer->stop();
    transfer.stop();
    // The count frame's ACK keeps the read's queue for the data that follow; anything else ends
    // the exchange and drops what is queued.
    const bool keepQueue = kind == BootReply::Ack && readchip && count_acked;
    if (!keepQueue) {
        readchip = false;
        count_acked = false;
        can_frames_list.clear();
        canbootdata->stop();
    }
    phase = Phase::Idle;
    BootReply reply;
    reply.kind = kind;
    reply.data = data;
    emit answered(reply);
}

void CanBootTransport::answerTimedOut()
{
    if (phase == Phase::Idle)
        return;
    answer(BootReply::Nack);
}
