#pragma once
// How a bootloader frame reaches the target on one bus and how its answers come back. The
// programming engine decides what to write and in which order; a transport (I2C and SPI through
// the adapter's block writes and answer polls, CAN through frame records and their echoes)
// carries one exchange at a time and tells the engine its outcome.

#include "link/report.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

// The operations of the engine. A transport reads it from each frame: on some buses the way a
// frame is announced depends on the operation it belongs to.
enum class BootOperation {
    None,
    Start,
    Certification,
    Erase,
    BlankCheck,
    Program,
    Verify,
    ReadChip,
    ReadData,
    WriteData,
    Go,
};

Q_DECLARE_METATYPE(BootOperation)

// What a frame is within its operation.
enum class FrameRole { Start, Opcode, Address, Length, Count, Data, Erase, Word, Random, Pass };

struct BootFrame {
    BootOperation operation = BootOperation::None;
    FrameRole role = FrameRole::Start;
    QByteArray bytes;
};

// The target's answer as the engine sees it.
struct BootReply {
    enum Kind { Ack, Nack, Data };
    Kind kind = Nack;
    QByteArray data; // Data: the bytes collected
};
Q_DECLARE_METATYPE(BootReply)

class BootTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Before a start frame: brings the target into its loader (a power-down or software reset of
    // the chip), then emits ready(). The default has no reset and emits ready() at once.
    virtual void resetTarget();
    // Writes one frame and waits for the target's answer to it: answered() with Ack or Nack
    // follows, or aborted().
    virtual void writeFrame(const BootFrame &frame) = 0;
    // Writes nothing and waits for the further one-byte answer of `operation` (the blank
    // check's result, the go's second ACK): answered() with Ack or Nack, or aborted().
    virtual void awaitAnswer(BootOperation operation) = 0;
    // Writes nothing and collects `count` data bytes (a read packet, the read data's word, a
    // CRC value): answered() with Data holding exactly `count` bytes, or Nack, or aborted().
    virtual void awaitData(BootOperation operation, int count) = 0;
    // Ends whatever the transport waits for: its timers stop, and replies that come later are
    // ignored. What it sends then only puts the target back as it was (the supply a reset holds
    // down); after that nothing is sent. Emits nothing.
    virtual void cancel() = 0;

public slots:
    // Every report of the transport's module and the time-out event.
    virtual void DealData(const Report &report) = 0;

signals:
    void ready();
    void answered(const BootReply &reply);
    // The exchange cannot go on: `error` is the adapter's error text, empty for a time-out.
    void aborted(const QString &error);
};
