/*
 * Describes the 24Cxx chips and cuts reads into blocks and writes into page pieces, mapping each
 * chip address to the device address that reaches it. EepromJob runs a job as phases: a reopen
 * that awaits "!M" under the timer, a request run by the Transfer, and a timed pause. DealData
 * routes each report by the current phase. Every end goes through finish, which first reopens the
 * bus with the page's address when the job had moved it, and then ended emits. EepromReadJob reads
 * its blocks. EepromWriteJob pauses a write cycle around each piece and may read the range back to
 * compare it.
 */
#include "engines/memory/eepromjob.h"

#include "link/protocol.h"

// The link module this file talks to.
constexpr ModuleHandle step_i2ceeprom{"i2ceeprom"};

namespace eeprom {

// Pages and write cycles are the smallest page and the longest cycle among the makers' parts
// of each size: a smaller page only cuts writes finer, a longer cycle only waits longer.
const std::array<Chip, 10> chips = {{
    {"24C01", 128, 8, 1, 0, 5},
    {"24C02", 256, 8, 1, 0, 5},
    {"24C04", 512, 16, 1, 1, 5},
    {"24C08", 1024, 16, 1, 2, 5},
    {"24C16", 2048, 16, 1, 3, 5},
    {"24C32", 4096, 32, 2, 0, 10},
    {"24C64", 8192, 32, 2, 0, 10},
    {"24C128", 16384, 64, 2, 0, 5},
    {"24C256", 32768, 64, 2, 0, 5},
    {"24C512", 65536, 128, 2, 0, 5},
}};

namespace {
bool PowerOfTwo(int n)
{
    // n & (n - 1) clears the lowest set bit, so it is zero only when exactly one bit was set.
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

QString CheckChips()
{
    // Holds the size of the row before, so the sizes must rise strictly.
    int previous = 0;
    for (const Chip &c : chips) {
        const QString name = QString::fromLatin1(c.name);
        // The name gives the size in kilobits.
        if (!name.startsWith(QLatin1String("24C")) || name.mid(3).toInt() * 128 != c.size)
            return name + QStringLiteral(": the name does not give the size");
        if (!PowerOfTwo(c.size) || c.size <= previous)
            return name + QStringLiteral(": sizes must be powers of two, in rising order");
        // For example, the 24C04's 16-byte page passes: it is a power of two in range and divides
        // 512.
        if (!PowerOfTwo(c.page_size) || c.page_size < 8 || c.page_size > 256 || c.size % c.page_size != 0)
            return name + QStringLiteral(": the page must be a power of two from 8 to 256 dividing the size");
        // One address byte reaches 256 bytes, and three block bits seven blocks more.
        if (c.address_bytes != (c.size > 2048 ? 2 : 1))
            return name + QStringLiteral(": one address byte up to 2 KiB, two above");
        // One-byte chips need one block per 256 bytes, at least one. The 24C16 has 2048 / 256 = 8
        // blocks, hence 3 block bits, and a two-byte chip needs 1 block and 0 bits.
        const int blocks = c.address_bytes == 1 ? qMax(1, c.size / 256) : 1;
        if ((1 << c.block_bits) != blocks)
            return name + QStringLiteral(": block bits must select each 256-byte block");
        if (c.write_cycle_ms < 1 || c.write_cycle_ms > 20)
            return name + QStringLiteral(": the write cycle lies between 1 and 20 ms");
        previous = c.size;
    }
    return {};
}

bool InReach(const Chip &chip, int address, int length)
{
    // Both values must be non-negative, and the end may equal the size: address 0 with length 512
    // fits a 512-byte chip.
    return address >= 0 && length >= 0 && address + length <= chip.size;
}

QString ReachRefusal(const Chip &chip)
{
    return QStringLiteral("地址+数据长度最大为%1").arg(chip.size);
}

int AddressDigits(const Chip &chip)
{
    // The largest address is size - 1: 0x1FF on a 512-byte chip gives 3 digits, and 0xFF on a
    // 256-byte chip gives 2.
    return QString::number(chip.size - 1, 16).size();
}

int LengthDigits(const Chip &chip)
{
    // A length may be the whole size, which can need one digit more: 256 is 0x100, so 3 digits.
    return QString::number(chip.size, 16).size();
}

QList<Block> ReadBlocks(const Chip &chip, int address, int length)
{
    QList<Block> blocks;
    const int end = address + length;
    // An empty length gives no blocks.
    for (int at = address; at < end;) {
        int stop = qMin(at + BlockSize, end);
        if (chip.block_bits > 0)
            stop = qMin(stop, (at / 256 + 1) * 256);
        blocks.append({at, stop - at});
        at = stop;
    }
    return blocks;
}

QByteArray FitData(const QByteArray &data, int length)
{
    QByteArray fitted = data.left(length);
    // The result is always exactly `length` bytes.
    fitted.append(QByteArray(length - fitted.size(), char(0xFF)));
    return fitted;
}

QList<Piece> WritePieces(const Chip &chip, int address, const QByteArray &data)
{
    QList<Piece> pieces;
    int at = 0;
    while (at < data.size()) {
        // The room is what is left of the page that holds the next byte. With a 16-byte page, 20
        // bytes from address 10 give {10, 6 bytes} then {16, 14 bytes}. Empty data gives no
        // pieces.
        const int room = chip.page_size - (address + at) % chip.page_size;
        const int count = qMin(room, data.size() - at);
        pieces.append({address + at, data.mid(at, count)});
        at += count;
    }
    return pieces;
}

int DeviceAddress(const Chip &chip, int bus_address, int address)
{
    const int mask = (1 << chip.block_bits) - 1;
    // The bus address keeps its high bits and takes the address's block number in its low
    // block_bits. For a 24C16, bus 0x50 and address 0x345 give 0x53. With 0 block bits the bus
    // address comes back unchanged.
    return (bus_address & ~mask) | ((address >> 8) & mask);
}

int BusAddress(const QByteArray &open_line)
{
    for (const QByteArray &field : open_line.split(' ')) {
        if (field.startsWith("SAD")) {
            bool ok = false;
            const int address = field.mid(3).toInt(&ok, 16);
            // Only the first SAD field counts, read as hex ("SAD50" gives 0x50). If that field
            // does not parse, the result is -1 and no later field is tried.
            return ok ? address : -1;
        }
    }
    return -1;
}

QByteArray BusOpenLine(const QByteArray &open_line, int device_address)
{
    QList<QByteArray> fields = open_line.split(' ');
    for (QByteArray &field : fields) {
        if (field.startsWith("SAD"))
            field = "SAD" + QByteArray::number(device_address, 16).rightJustified(2, '0').toUpper();
    }
    return fields.join(' ');
}

namespace {
QByteArray WordAddress(const Chip &chip, int address)
{
    QByteArray bytes;
    // Two-byte chips send the high byte first. One-byte chips send only the low byte, because the
    // higher bits travel in the device address.
    if (chip.address_bytes == 2)
        bytes.append(char(address >> 8));
    bytes.append(char(address));
    return bytes;
}
} // namespace

QByteArray ReadBlockLine(const Chip &chip, int count)
{
    return protocol::WriteReadLine(chip.address_bytes, count);
}

QByteArray BlockBytes(const Chip &chip, const Block &block)
{
    return WordAddress(chip, block.address);
}

QByteArray WritePieceLine(const Chip &chip, const Piece &piece)
{
    // The count covers the word address as well as the data, so a 32-byte piece on a 24C32 counts
    // 34.
    return protocol::WriteLine(chip.address_bytes + piece.bytes.size());
}

QByteArray PieceBytes(const Chip &chip, const Piece &piece)
{
    return WordAddress(chip, piece.address) + piece.bytes;
}

} // namespace eeprom

EepromJob::EepromJob(QObject *parent) : QObject(parent)
{
    // Single shot: each pause or wait is started anew.
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // write cycles are a few milliseconds
    // A timeout ends either a pause or the wait for "!M", and timeUp tells the two apart by the
    // phase.
    connect(&timer, &QTimer::timeout, this, &EepromJob::timeUp);
    connect(&transfer, &Transfer::replyMissing, this, &EepromJob::replyMissing);
}

void EepromJob::setChip(const eeprom::Chip &chip, const QByteArray &line)
{
    // Only a pointer is kept, so the chip must outlive the job, as the table's rows do.
    part = &chip;
    open_line = line;
    // Both addresses start equal, so no reopen is pending. Both are -1 when the line has no slave
    // address.
    bus_address = open_address = eeprom::BusAddress(line);
}

void EepromJob::stop()
{
    timer.stop();
    transfer.stop();
    phase = Phase::Idle;
    ending = stopping = false;
    // When the bus already has the page's address, or the adapter is gone, the job simply ends
    // with no signal.
    if (open_address == bus_address || !link || !link->flag(step_i2ceeprom).load()) {
        open_address = bus_address;
        return;
    }
    // Back to the page's address, quietly: the job is over once the adapter has it.
    stopping = true;
    open_address = bus_address;
    reopen(open_line);
}

QString EepromJob::CheckRange(int address, int length) const
{
    // Without the page's open line the bus stays on the page's address: one block.
    const bool one_block = bus_address < 0 && part->block_bits > 0;
    if (!eeprom::InReach(*part, address, length) || (one_block && address + length > 256))
        return one_block ? QStringLiteral("地址+数据长度最大为256") : eeprom::ReachRefusal(*part);
    return {};
}

bool EepromJob::onDevice(int address)
{
    if (bus_address < 0)
        return true;
    const int wanted = eeprom::DeviceAddress(*part, bus_address, address);
    if (wanted == open_address)
        return true;
    // open_address is set before the reply arrives, so a later failure path knows the page's
    // address must be restored.
    open_address = wanted;
    // Returning false leaves the next step to DealData, which calls resume() when the "!M" comes.
    reopen(eeprom::BusOpenLine(open_line, wanted));
    return false;
}

bool EepromJob::linkGone() const
{
    return !link || !link->flag(step_i2ceeprom).load();
}

void EepromJob::reopen(const QByteArray &line)
{
    transfer.stop();
    if (linkGone()) { // the adapter went away while the job waited
        open_address = bus_address;
        finish(false, QStringLiteral("设备未打开!"));
        return;
    }
    // The job waits before it writes: a failed write reports back at once.
    phase = Phase::AwaitM;
    // If no "!M" comes within ReplyLimit, timeUp treats it as a missing reply.
    timer.start(eeprom::ReplyLimit);
    link->SendData(link->GetSend(line));
}

void EepromJob::transact(const QByteArray &line, const QByteArray &payload, int read)
{
    if (linkGone()) {
        open_address = bus_address;
        finish(false, QStringLiteral("设备未打开!"));
        return;
    }
    // In this phase, DealData hands the replies to transfer.take.
    phase = Phase::Transferring;
    transfer.start(link, line, payload, read);
}

void EepromJob::pause(int ms)
{
    // The transfer is stopped so that none of its replies is taken during the pause.
    transfer.stop();
    phase = Phase::Pause;
    timer.start(ms);
}

void EepromJob::finish(bool ok, const QString &message)
{
    // The bus goes back to the page's address before the end is told.
    if (open_address != bus_address && link && link->flag(step_i2ceeprom).load()) {
        ending = true;
        ended_ok = ok;
        ended_message = message;
        open_address = bus_address;
        reopen(open_line);
        return;
    }
    ended(ok, message);
}

void EepromJob::ended(bool ok, const QString &message)
{
    // This is the only place that emits. It clears every wait and flag, so the next start finds
    // the job idle.
    timer.stop();
    transfer.stop();
    phase = Phase::Idle;
    ending = false;
    open_address = bus_address;
    if (stopping) {
        stopping = false;
        emit stopped();
        return;
    }
    emit finished(ok, message);
}

void EepromJob::timeUp()
{
    if (phase == Phase::Pause)
        return onPause();
    // A timeout in any other phase is the "!M" limit running out.
    replyMissing();
}

void EepromJob::replyMissing()
{
    // A reply that goes missing after the job has ended is ignored.
    if (!running())
        return;
    // The link watches requests only while the adapter is there, and never the data report
    // that follows a "!D".
    const QString message = linkGone() ? QStringLiteral("设备未打开!") : QStringLiteral("I2C_EEPROM模块接收数据超时!");
    // While the address is being restored, a stored failure message wins over the timeout's.
    ended(false, ending && !ended_message.isEmpty() ? ended_message : message);
}

void EepromJob::DealData(const Report &report)
{
    // An idle job, or one in a pause, takes no report.
    if (phase == Phase::Idle || phase == Phase::Pause)
        return;
    if (report.isOverTime()) { // the link has said so
        if (ending)
            return ended(false, ended_message);
        return finish(false);
    }
    if (phase == Phase::AwaitM) {
        // Other reports are left alone while "!M" is awaited.
        if (!report.startsWith("!M"))
            return;
        if (const QString error = ReplyError(report); !error.isEmpty()) // the bus is not as asked
            return ended(false, ending && !ended_message.isEmpty() ? ended_message : error);
        timer.stop();
        // The "!M" of the page's own line closes an ending or a stop with the stored outcome.
        if (ending || stopping)
            return ended(ended_ok, ended_message);
        // Otherwise the bus now has the device address that was needed, and the waiting step goes
        // on.
        return resume();
    }
    const Transfer::Taken taken = transfer.take(report);
    switch (taken.step) {
    case Transfer::Step::Failed:
        return finish(false, taken.error);
    case Transfer::Step::Written:
        return onWritten();
    case Transfer::Step::Data:
        return onData(report);
    case Transfer::Step::Ignored:
    case Transfer::Step::Accepted:
    case Transfer::Step::Acknowledged:
        // These steps leave the job waiting for further reports.
        return;
    }
}

void EepromJob::startReading(int address, int length)
{
    // The reading flag steers resume and onWritten to the read steps, also in a write job that
    // verifies.
    reading = true;
    blocks = eeprom::ReadBlocks(*part, address, length);
    block_index = 0;
    ReadList.clear();
    requestBlock();
}

void EepromJob::requestBlock()
{
    // When a reopen is needed, DealData calls resume on its "!M" instead.
    if (onDevice(blocks[block_index].address))
        resume();
}

void EepromJob::resume()
{
    const eeprom::Block &block = blocks[block_index];
    // The payload is the block's word address, and block.count bytes come back.
    transact(eeprom::ReadBlockLine(*part, block.count), eeprom::BlockBytes(*part, block), block.count);
}

void EepromJob::onData(const Report &report)
{
    const QByteArray bytes = report.data();
    // Any count other than the block's own ends the job as failed.
    if (bytes.size() != blocks[block_index].count) {
        finish(false); // a short block: the chip stopped answering
        return;
    }
    ReadList += bytes;
    // The next block may need another device address, so it goes through requestBlock again.
    if (++block_index < blocks.size())
        return requestBlock();
    // reading is cleared before readDone, so a write job's later steps run as its own.
    reading = false;
    readDone();
}

EepromReadJob::EepromReadJob(QObject *parent) : EepromJob(parent) {}

QString EepromReadJob::start(RcvData *l, int address, int length)
{
    QString refusal;
    // The checks run in order: the link, then the length, then the range. A refusal leaves any
    // running job untouched.
    if (!l || !l->flag(step_i2ceeprom).load())
        refusal = QStringLiteral("设备未打开!");
    else if (length == 0)
        refusal = QStringLiteral("读取的数据长度不能设置为0!");
    else
        refusal = CheckRange(address, length);
    if (!refusal.isEmpty())
        return refusal;
    // The previous job's state is cleared before the new link is taken.
    stop();
    link = l;
    startReading(address, length);
    return {};
}

void EepromReadJob::readDone()
{
    // The bytes stay in ReadList for data().
    finish(true);
}

EepromWriteJob::EepromWriteJob(QObject *parent) : EepromJob(parent) {}

QString EepromWriteJob::start(RcvData *l, int address, int length, const QByteArray &data)
{
    QString refusal;
    if (!l || !l->flag(step_i2ceeprom).load())
        refusal = QStringLiteral("设备未打开!");
    else if (length == 0)
        refusal = QStringLiteral("写入的数据长度不能设置为0!");
    else if (data.isEmpty())
        refusal = QStringLiteral("待写入的数据为空!");
    else
        refusal = CheckRange(address, length);
    if (!refusal.isEmpty())
        return refusal;
    stop();
    link = l;
    startwriteaddress = address;
    // The data is fitted before it is cut into pieces. Three bytes with length 5 write those three
    // and then two 0xFF bytes, and the verify covers all five.
    written = eeprom::FitData(data, length);
    writedata = eeprom::WritePieces(chip(), address, written);
    writecount = 0;
    mismatch_at = -1;
    // With reading false, resume and onWritten take the write path.
    reading = false;
    // The job opens with a write-cycle pause, and its end calls onPause, which sends the first
    // piece.
    pause(chip().write_cycle_ms);
    return {};
}

void EepromWriteJob::onPause()
{
    // Each pause ends by sending the next piece until every piece has been written.
    if (writecount < writedata.size())
        return writePiece();
    // The last write cycle is over.
    if (verify)
        return startReading(startwriteaddress, written.size());
    finish(true);
}

void EepromWriteJob::writePiece()
{
    if (onDevice(writedata[writecount].address))
        resume();
}

void EepromWriteJob::resume()
{
    // While verifying, the base class's read step runs.
    if (reading)
        return EepromJob::resume();
    // A piece of a large page goes out in chunks, each acknowledged before the next.
    const eeprom::Piece &piece = writedata[writecount];
    // Nothing is read back after a piece.
    transact(eeprom::WritePieceLine(chip(), piece), eeprom::PieceBytes(chip(), piece), 0);
}

void EepromWriteJob::onWritten()
{
    // A verify read has no write step to count.
    if (reading)
        return;
    ++writecount;
    // Every piece is followed by the chip's write cycle before the next piece or the end.
    pause(chip().write_cycle_ms);
}

namespace {
QString Hex(int value, int digits)
{
    // Uppercase hex, zero-padded to at least `digits`: 10 with 2 digits gives 0A.
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}
} // namespace

void EepromWriteJob::readDone()
{
    // ReadList is as long as written, because each block's count was checked. The loop stops at
    // the first difference and records its chip address.
    for (int i = 0; i < written.size(); ++i) {
        if (ReadList[i] != written[i]) {
            mismatch_at = startwriteaddress + i;
            return finish(false, QStringLiteral("写入校验失败:地址0x%1读出%2,应为%3!")
                                     .arg(Hex(mismatch_at, 2), Hex(quint8(ReadList[i]), 2),
                                          Hex(quint8(written[i]), 2)));
        }
    }
    finish(true);
}
