/*
 * Splits an EEPROM read or write into link requests and runs each one as a small state machine
 * driven by replies and one single-shot timer. The free functions in eeprom cut the range into
 * read blocks or page-aligned write pieces and build the request lines. EepromJob keeps the
 * awaited phase, restarts the timer for each wait and routes matching replies to the subclass
 * hooks. A read goes request, "!W", address chunk, "!D", then the data report, block by block. A
 * write pauses before each piece, then sends the request and the chunk, and ends after one last
 * pause.
 */
#include "programmers/memory/eepromjob.h"

#include "link/protocol.h"

namespace eeprom {

bool InReach(int address, int length)
{
    // For example, (250, 6) reaches byte 255 and passes, while (250, 7) would reach 256 and fails.
    return address >= 0 && length >= 0 && address + length <= Reach;
}

QList<Block> ReadBlocks(int address, int length)
{
    QList<Block> blocks;
    // For example, address 0x10 and length 40 give {0x10, 16}, {0x20, 16} and {0x30, 8}; a length
    // of 0 gives no blocks.
    for (int at = 0; at < length; at += BlockSize)
        blocks.append({address + at, qMin(BlockSize, length - at)});
    return blocks;
}

QByteArray FitData(const QByteArray &data, int length)
{
    QByteArray fitted = data.left(length);
    // A longer input has already been cut by left(), so the padding is empty then; for example,
    // "AB" with length 4 becomes "AB" FF FF.
    fitted.append(QByteArray(length - fitted.size(), char(0xFF)));
    return fitted;
}

QList<Piece> WritePieces(int address, const QByteArray &data)
{
    QList<Piece> pieces;
    int at = 0;
    while (at < data.size()) {
        // room is what is left of the current page. For example, address 0x0A with 20 bytes gives
        // room 6 and a piece {0x0A, 6 bytes}, then room 16 at 0x10 and a piece {0x10, 14 bytes}.
        const int room = PageSize - (address + at) % PageSize;
        const int count = qMin(room, data.size() - at);
        pieces.append({address + at, data.mid(at, count)});
        at += count;
    }
    return pieces;
}

QByteArray ReadBlockLine(int count)
{
    return "?WR 0 0 1 " + protocol::HexCount(count) + " \r\n";
}

QByteArray WritePieceLine(const Piece &piece)
{
    // The count is one more than the piece's bytes because the address byte goes out in the same
    // write.
    return "?W 0 " + protocol::HexCount(piece.bytes.size() + 1) + " \r\n";
}

QByteArray PieceBytes(const Piece &piece)
{
    // Only the low byte of the address is sent; InReach keeps addresses below 256, so nothing is
    // lost.
    return char(piece.address) + piece.bytes;
}

} // namespace eeprom

EepromJob::EepromJob(QObject *parent) : QObject(parent)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &EepromJob::timeUp);
}

void EepromJob::stop()
{
    timer.stop();
    phase = Phase::Idle;
}

QString EepromJob::CheckLink(RcvData *l) const
{
    // An adapter that is missing or has no I2C EEPROM step set is refused with the same message.
    return l && l->step_i2ceeprom.load() ? QString() : QStringLiteral("设备未打开!");
}

void EepromJob::send(const QByteArray &line, const QByteArray &data, Phase awaited)
{
    const QString refusal = CheckLink(link);
    if (!refusal.isEmpty()) { // the adapter went away while the job waited
        finish(false, refusal);
        return;
    }
    // The job waits before it writes: a failed write reports back at once.
    awaitReply(awaited);
    link->SendData(link->GetSend(line, data));
}

void EepromJob::awaitReply(Phase awaited)
{
    phase = awaited;
    timer.start(eeprom::ReplyLimit);
}

void EepromJob::pause()
{
    phase = Phase::Pause;
    timer.start(eeprom::delay_time);
}

void EepromJob::finish(bool ok, const QString &message)
{
    stop();
    emit finished(ok, message);
}

void EepromJob::timeUp()
{
    // The same timer serves the pause and the reply limit; the phase says which one ran out.
    if (phase == Phase::Pause) {
        onPause();
    } else if (running()) {
        // The link watches requests only while the adapter is there, and never the data
        // report that follows a "!D".
        const QString gone = CheckLink(link);
        finish(false, gone.isEmpty() ? QStringLiteral("I2C_EEPROM模块接收数据超时!") : gone);
    }
}

void EepromJob::DealData(const Report &report)
{
    // Replies that come while no job runs, or during a pause, are dropped, so a late reply cannot
    // move the state machine.
    if (phase == Phase::Idle || phase == Phase::Pause)
        return;
    if (report.isOverTime()) { // the link has said so
        finish(false);
        return;
    }
    // AwaitData waits for a "?D" report; reports with any other prefix are ignored and the reply
    // limit keeps running.
    const char *awaited = phase == Phase::AwaitW ? "!W" : phase == Phase::AwaitD ? "!D" : "?D";
    if (!report.startsWith(awaited))
        return;
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        finish(false, error);
        return;
    }
    // The limit stops only once a reply has matched and carries no error, before the hook sends or
    // waits again and restarts the timer.
    timer.stop();
    if (phase == Phase::AwaitW)
        onWritten();
    else if (phase == Phase::AwaitD)
        onAcknowledged();
    else
        onData(report);
}

EepromReadJob::EepromReadJob(QObject *parent) : EepromJob(parent) {}

QString EepromReadJob::start(RcvData *l, int address, int length)
{
    QString refusal = CheckLink(l);
    // Each check runs only while no earlier one has refused, so the user sees only the first
    // reason.
    if (refusal.isEmpty() && length == 0)
        refusal = QStringLiteral("读取的数据长度不能设置为0!");
    if (refusal.isEmpty() && !eeprom::InReach(address, length))
        refusal = QStringLiteral("地址+数据长度最大为256");
    if (!refusal.isEmpty())
        return refusal;
    // Stopping first clears any earlier job's phase and timer before the new fields are set.
    stop();
    link = l;
    blocks = eeprom::ReadBlocks(address, length);
    ReadLength = length;
    ReadSum = 0;
    ReadList.clear();
    requestBlock();
    return {};
}

void EepromReadJob::requestBlock()
{
    // ReadSum is always a whole number of blocks before the last one, so ReadSum / BlockSize
    // indexes the block now due.
    send(eeprom::ReadBlockLine(blocks[ReadSum / eeprom::BlockSize].count), {}, Phase::AwaitW);
}

void EepromReadJob::onWritten()
{
    // The address byte of the block is sent in its own one-byte chunk after "!W".
    const char address = char(blocks[ReadSum / eeprom::BlockSize].address);
    send(protocol::ChunkLine(1), protocol::ChunkData(QByteArray(1, address)), Phase::AwaitD);
}

void EepromReadJob::onAcknowledged()
{
    // The data report of this request follows its "!D".
    awaitReply(Phase::AwaitData);
}

void EepromReadJob::onData(const Report &report)
{
    const QByteArray bytes = report.data();
    // A report whose length differs from the block's count ends the job with no extra message.
    if (bytes.size() != blocks[ReadSum / eeprom::BlockSize].count) {
        finish(false); // a short block: the chip stopped answering
        return;
    }
    ReadList += bytes;
    ReadSum += bytes.size();
    if (ReadSum == ReadLength)
        finish(true);
    else
        requestBlock();
}

EepromWriteJob::EepromWriteJob(QObject *parent) : EepromJob(parent) {}

QString EepromWriteJob::start(RcvData *l, int address, int length, const QByteArray &data)
{
    QString refusal = CheckLink(l);
    if (refusal.isEmpty() && length == 0)
        refusal = QStringLiteral("写入的数据长度不能设置为0!");
    if (refusal.isEmpty() && data.isEmpty())
        refusal = QStringLiteral("待写入的数据为空!");
    if (refusal.isEmpty() && !eeprom::InReach(address, length))
        refusal = QStringLiteral("地址+数据长度最大为256");
    if (!refusal.isEmpty())
        return refusal;
    stop();
    link = l;
    writedata = eeprom::WritePieces(address, eeprom::FitData(data, length));
    writecount = 0;
    // The first piece is sent after a pause, as every later piece is.
    pause();
    return {};
}

void EepromWriteJob::onPause()
{
    // writecount counts the pieces already acknowledged; once all are done, the final pause has
    // let the last write cycle end.
    if (writecount < writedata.size())
        send(eeprom::WritePieceLine(writedata[writecount]), {}, Phase::AwaitW);
    else
        finish(true); // the last write cycle is over
}

void EepromWriteJob::onWritten()
{
    const QByteArray bytes = eeprom::PieceBytes(writedata[writecount]);
    send(protocol::ChunkLine(bytes.size()), protocol::ChunkData(bytes), Phase::AwaitD);
}

void EepromWriteJob::onAcknowledged()
{
    // The pause after each "!D" gives the chip time for its write cycle before the next piece goes
    // out.
    ++writecount;
    pause();
}
