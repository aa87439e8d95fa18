#pragma once
// Reading and writing a 24Cxx serial EEPROM on the I2C bus, as jobs over the link: a job sends
// its requests, takes the replies its driver (the EEPROM window, or a command line) hands to
// DealData, and says how it ended. No widgets here.
//
// A job takes only the reply it waits for: "!M" after it reopened the bus, "!W" after its
// "?W"/"?WR", "!D" after its chunk, and a data report only after the "!D" of its own read
// request, so what a stopped job still had on the way is never taken for the next job's. Every
// wait has a limit.
//
// The bus is opened by the I2C page with its slave address. Chips of 512 bytes to 2 KiB select
// their 256-byte block with the low bits of that address: a job reopens the bus with the address
// of the block it reaches, and with the page's own address again when it ends.

#include "link/rcvdata.h"
#include "link/transfer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>

namespace eeprom {

// A 24Cxx chip, as a program must know it to read and write it.
struct Chip {
    const char *name;
    int size;           // bytes
    int page_size;      // bytes one write may hold; a longer write wraps inside its page
    int address_bytes;  // word address bytes before the data: 1 or 2
    int block_bits;     // low bits of the device address that select a 256-byte block
    int write_cycle_ms; // the longest write cycle; the chip answers nothing meanwhile
};
// From the smallest to the largest.
extern const std::array<Chip, 10> chips;
constexpr int DefaultChip = 2; // the 24C04
// Empty when every row is consistent, else what is wrong with the first row that is not.
QString CheckChips();

constexpr int BlockSize = 16;    // bytes asked for in one read request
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

// True when `length` bytes from `address` lie inside the chip.
bool InReach(const Chip &chip, int address, int length);
// "地址+数据长度最大为512": the refusal of a range outside the chip.
QString ReachRefusal(const Chip &chip);
// Hex digits of the largest address and of the largest length.
int AddressDigits(const Chip &chip);
int LengthDigits(const Chip &chip);
// A read cut into blocks of 16 bytes from `address`, the last one shorter; a block never spans
// two device addresses.
QList<Block> ReadBlocks(const Chip &chip, int address, int length);
// `data` padded with 0xFF or cut to `length` bytes.
QByteArray FitData(const QByteArray &data, int length);
// Data for `address` cut where the chip's pages end: a piece up to the next page boundary, then
// whole pages, the last one shorter.
QList<Piece> WritePieces(const Chip &chip, int address, const QByteArray &data);

// The device address that reaches `address` of the chip when the bus was opened with
// `bus_address`: its block bits replaced by the address's block.
int DeviceAddress(const Chip &chip, int bus_address, int address);
// The slave address of an open line ("... SAD50 ..."), or -1 without one.
int BusAddress(const QByteArray &open_line);
// The open line with its slave address replaced.
QByteArray BusOpenLine(const QByteArray &open_line, int device_address);

// "?WR 0 0 <address bytes> <count> \r\n": the word address is written, then `count` bytes read.
QByteArray ReadBlockLine(const Chip &chip, int count);
// The read's data phase: the block's word address.
QByteArray BlockBytes(const Chip &chip, const Block &block);
// "?W 0 <count> \r\n" for a piece: its word address and its bytes.
QByteArray WritePieceLine(const Chip &chip, const Piece &piece);
// The piece's data phase: its word address, then its bytes (the chunk's check byte follows).
QByteArray PieceBytes(const Chip &chip, const Piece &piece);

} // namespace eeprom

// What the two jobs share: the chip, the device address the bus is open with, the reply they
// wait for and its limit, the pause, the reads, and the end.
class EepromJob : public QObject
{
    Q_OBJECT
public:
    // The chip, and the line the I2C page opened the bus with (empty: the bus stays as it is,
    // and only the first 256 bytes of a chip with block bits are reached).
    void setChip(const eeprom::Chip &chip, const QByteArray &open_line);
    const eeprom::Chip &chip() const { return *part; }

    // True from the start until finished() (or, after a stop, stopped()).
    bool running() const { return phase != Phase::Idle; }
    // Ends the job where it is, silently: no timer stays running and nothing more is sent, but
    // for the page's own open line when the job had reopened the bus for another block; the job
    // is then over (stopped()) once the adapter has taken it.
    void stop();

public slots:
    void DealData(const Report &report);

signals:
    // `message`: what the user should be told besides the failure itself (an error keyword's
    // text, a missing reply, a mismatch); empty when the link has told it already or nothing
    // more is known.
    void finished(bool ok, const QString &message);
    // A stop that put the bus back on the page's address is over.
    void stopped();

protected:
    explicit EepromJob(QObject *parent);

    // Transferring: a request and its data phase, and for a read its data, run in `transfer`.
    enum class Phase { Idle, Pause, AwaitM, Transferring };

    // Refusal message for a range the job cannot reach, else empty.
    QString CheckRange(int address, int length) const;
    // False when the bus must first be reopened for the device address of `address`: the
    // job goes on in resume() once it is.
    bool onDevice(int address);
    // Sends the open line and awaits its "!M".
    void reopen(const QByteArray &line);
    // Starts a request with its payload, `read` bytes to be read after it.
    void transact(const QByteArray &line, const QByteArray &payload, int read);
    void pause(int ms);
    void finish(bool ok, const QString &message = {});

    // Reads `length` bytes from `address` into ReadList; readDone() follows.
    void startReading(int address, int length);
    virtual void readDone() = 0;

    // The steps of a read; a write overrides them and passes them on while it reads back.
    virtual void resume(); // the bus is open on the device address needed
    virtual void onWritten() {} // the last "!D" of a request without read
    virtual void onPause() {}

    QPointer<RcvData> link;
    Phase phase = Phase::Idle;
    bool reading = false;
    QByteArray ReadList;

private:
    void timeUp();
    void replyMissing();
    bool linkGone() const;
    void requestBlock();
    void onData(const Report &report);
    void ended(bool ok, const QString &message);

    const eeprom::Chip *part = &eeprom::chips[eeprom::DefaultChip];
    QByteArray open_line;
    int bus_address = -1; // the page's; -1: unknown, never reopened
    int open_address = -1; // what the bus is open with now
    bool ending = false;   // the page's address is being restored before the end is reported
    bool stopping = false; // the same after a stop: nothing is reported
    bool ended_ok = false;
    QString ended_message;

    QList<eeprom::Block> blocks;
    int block_index = 0;
    QTimer timer; // the pause, or the limit of the "!M" awaited
    Transfer transfer{{eeprom::ReplyLimit, Transfer::Pacing::PerReply, true}};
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
    void readDone() override;
};

class EepromWriteJob : public EepromJob
{
    Q_OBJECT
public:
    explicit EepromWriteJob(QObject *parent = nullptr);

    // Read the written range back and compare it once written.
    bool verify = true;

    // Starts writing `data`, fitted to `length`, from `address`; returns the refusal message,
    // or empty. Each piece waits for the chip's write cycle, and so does the end (or the verify).
    QString start(RcvData *link, int address, int length, const QByteArray &data);
    // The first address read back unlike what was written, or -1.
    int mismatch_at = -1;

protected:
    void readDone() override;
    void resume() override;
    void onPause() override;
    void onWritten() override;

private:
    void writePiece();

    QList<eeprom::Piece> writedata;
    int writecount = 0;
    int startwriteaddress = 0;
    QByteArray written;
};
