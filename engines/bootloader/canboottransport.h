#pragma once
// The CAN bootloader programmer's way to the target: each bootloader frame goes as "?W" with the
// count its kind announces, then its frame records, a data frame's records each after the echo
// of the one before; the target's answers come as the CAN frames the adapter reports. A chip
// read queues every reported record from its count frame on and drains the queue in batches.
// The router holds back time-outs while "!D" is awaited, so every wait for an answer has its own
// limit here; a limit that runs out is the target's refusal.

#include "link/transfer.h"
#include "engines/bootloader/boottransport.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

class QTimer;
class RcvData;

class CanBootTransport : public BootTransport
{
    Q_OBJECT
public:
    explicit CanBootTransport(QObject *parent = nullptr);

    QPointer<RcvData> rcvClass;
    // The 7-byte frame header every record carries.
    QByteArray CAN_Prefix;

    // The limits on a wait for the target: per answer, and for the answer to an erase frame
    // and a CRC (the target erases pages or reads a whole piece first).
    static constexpr int AnswerLimitMs = 1500;
    static constexpr int EraseLimitMs = 10000;
    static constexpr int CrcLimitMs = 5000;
    // The pause before queued records of a chip read are drained.
    static constexpr int DrainDelayMs = 2;

    void writeFrame(const BootFrame &frame) override;
    void awaitAnswer(BootOperation operation) override;
    void awaitData(BootOperation operation, int count) override;
    void cancel() override;

    // True while an answer is awaited with its limit running.
    bool waiting() const;
    // Records of a chip read waiting for the drain.
    int queued() const { return int(can_frames_list.size()); }

public slots:
    void DealData(const Report &report) override;

private:
    enum class Phase {
        Idle,
        Announced,   // "?W" sent, "!W" awaited
        Sending,     // a data frame's records go one per echo
        FrameAnswer, // the frame is out; its ACK or NACK is awaited
        Answer,      // a further one-byte answer is awaited
        Data,        // data bytes are awaited
    };

    // Sends the next record of the frame.
    void sendNext();
    void arm(int ms);
    void answer(BootReply::Kind kind, const QByteArray &data = {});
    void takeRecord(const Report &report);
    void CANBOOTdata();
    void answerTimedOut();

    Phase phase = Phase::Idle;
    BootOperation operation = BootOperation::None;
    FrameRole role = FrameRole::Start;
    // The frame's "?W" and its records, each sent when sendNext() says.
    Transfer transfer{{0, Transfer::Pacing::OnCall, true}};
    bool paced = false;
    int data_count = 0;
    QByteArray collected;

    // A chip read: reports queued from the count frame on; the count frame's ACK not yet taken.
    bool readchip = false;
    bool count_acked = false;
    QList<Report> can_frames_list;

    QTimer *answer_timer;
    QTimer *canbootdata; // the drain
};
