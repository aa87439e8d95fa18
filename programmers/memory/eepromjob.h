#pragma once
// Reading and writing the first 256 bytes of a serial EEPROM on the I2C bus, as jobs over the
// link: a job sends its requests, takes the replies its driver (the EEPROM window, or a command
// line) hands to DealData, and says how it ended. No widgets here.
//
// A job takes only the reply it waits for: "!W" after its "?W"/"?WR", "!D" after its chunk, and
// a data report only after the "!D" of its own read request, so what a stopped job still had on
// the way is never taken for the next job's. Every wait has a limit.

#include "link/rcvdata.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace eeprom {

constexpr int Reach = 256;       // one address byte
constexpr int PageSize = 16;     // the chip takes one page per write
constexpr int BlockSize = 16;    // bytes asked for in one read request
constexpr int delay_time = 50;   // ms before each piece is written, and after the last
constexpr int ReplyLimit = 2000; // ms a job waits for any reply, data reports included

struct Block {
    int address;
    int count;
    bool operator==(const Block &o) const { return address == o.address && count == o.count; }
};

struct Piece {
    int address;
    QByteArray bytes;
    bool operator==(const Piece &o) const { return address == o.address && bytes == o.bytes; }
};

// True when `length` bytes from `address` lie inside the reachable 256 bytes.
bool InReach(int address, int length);
// A read cut into blocks of 16 bytes from `address`, the last one shorter.
QList<Block> ReadBlocks(int address, int length);
// `data` padded with 0xFF or cut to `length` bytes.
QByteArray FitData(const QByteArray &data, int length);
// Data for `address` cut where the chip's pages end: a piece up to the next page boundary, then
// whole pages, the last one shorter.
QList<Piece> WritePieces(int address, const QByteArray &data);

// "?WR 0 0 1 <count> \r\n": the address byte is written, then `count` bytes are read.
QByteArray ReadBlockLine(int count);
// "?W 0 <count> \r\n" for a piece: its address byte and its bytes.
QByteArray WritePieceLine(const Piece &piece);
// The piece's data phase: its address byte, then its bytes (the chunk's check byte follows).
QByteArray PieceBytes(const Piece &piece);

} // namespace eeprom

// What the two jobs share: the reply they wait for, its limit, the pause, and the end.
class EepromJob : public QObject
{
    Q_OBJECT
public:
    bool running() const { return phase != Phase::Idle; }
    // Ends the job where it is, silently: nothing more is sent, no timer stays running.
    void stop();

public slots:
    void DealData(const Report &report);

signals:
    // `message`: what the user should be told besides the failure itself (an error keyword's
    // text, a missing reply); empty when the link has told it already or nothing more is known.
    void finished(bool ok, const QString &message);

protected:
    explicit EepromJob(QObject *parent);

    enum class Phase { Idle, Pause, AwaitW, AwaitD, AwaitData };

    // Refusal message for a job that cannot start on `link`, else empty.
    QString CheckLink(RcvData *link) const;
    void send(const QByteArray &line, const QByteArray &data, Phase awaited);
    void awaitReply(Phase awaited);
    void pause();
    void finish(bool ok, const QString &message = {});

    virtual void onPause() {}
    virtual void onWritten() = 0;      // "!W" to the job's request
    virtual void onAcknowledged() = 0; // "!D" to the job's chunk
    virtual void onData(const Report &) {}

    QPointer<RcvData> link;
    Phase phase = Phase::Idle;

private:
    void timeUp();
    QTimer timer; // the pause, or the limit of the reply awaited
};

class EepromReadJob : public EepromJob
{
    Q_OBJECT
public:
    explicit EepromReadJob(QObject *parent = nullptr);

    // Starts reading `length` bytes from `address`; returns the refusal message, or empty.
    QString start(RcvData *link, int address, int length);
    // The bytes read so far, in order.
    QByteArray data() const { return ReadList; }

protected:
    void onWritten() override;
    void onAcknowledged() override;
    void onData(const Report &report) override;

private:
    void requestBlock();

    QList<eeprom::Block> blocks;
    int ReadLength = 0;
    int ReadSum = 0;
    QByteArray ReadList;
};

class EepromWriteJob : public EepromJob
{
    Q_OBJECT
public:
    explicit EepromWriteJob(QObject *parent = nullptr);

    // Starts writing `data`, fitted to `length`, from `address`; returns the refusal message,
    // or empty. The job ends once the chip has had the time of its last write cycle.
    QString start(RcvData *link, int address, int length, const QByteArray &data);

protected:
    void onPause() override;
    void onWritten() override;
    void onAcknowledged() override;

private:
    QList<eeprom::Piece> writedata;
    int writecount = 0;
};
