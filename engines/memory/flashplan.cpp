/*
 * Builds the byte-level plans and texts for a serial NOR flash job. The erase units, ordered
 * largest first, drive ErasePlan, and PlanStart and PlanEnd turn its list back into the erased
 * span. Command and ReadLine frame transactions, and the remaining functions interpret status and
 * identification bytes or format sizes, hex dumps and transfer rates.
 */
#include "engines/memory/flashplan.h"

#include "link/protocol.h"

namespace spiflash {

const std::array<EraseUnit, 3> eraseUnits{{
    {Block64Erase, 0x10000, 8000},
    {Block32Erase, 0x8000, 6000},
    {SectorErase, 0x1000, 2000},
}};

const EraseUnit *UnitOf(Opcode opcode)
{
    for (const EraseUnit &u : eraseUnits) {
        if (u.opcode == opcode)
            return &u;
    }
    return nullptr;
}

QList<Erase> ErasePlan(int start, int size)
{
    QList<Erase> plan;
    const int sector = eraseUnits.back().size;
    // A zero or negative size still erases the sector holding start.
    const int end = start + qMax(size, 1);
    // Rounds down to a sector boundary, e.g. 0x1234 becomes 0x1000.
    int at = start / sector * sector;
    while (at < end) {
        const int remaining = end - at;
        const EraseUnit *unit = &eraseUnits.back();
        for (const EraseUnit &u : eraseUnits) {
            // The first unit, largest first, that is aligned and more than half filled by what
            // remains wins. Example: start 0x1000, size 0x20000 gives seven sectors from 0x1000, a
            // 32 KiB block at 0x8000, a 64 KiB block at 0x10000 and a sector at 0x20000.
            if (at % u.size == 0 && remaining > u.size / 2) {
                unit = &u;
                break;
            }
        }
        plan.append({unit->opcode, at});
        at += unit->size;
    }
    return plan;
}

int PlanStart(const QList<Erase> &plan)
{
    return plan.isEmpty() ? 0 : plan.first().address;
}

int PlanEnd(const QList<Erase> &plan)
{
    // Every opcode ErasePlan emits is found by UnitOf.
    return plan.isEmpty() ? 0 : plan.last().address + UnitOf(plan.last().opcode)->size;
}

QByteArray Command(Opcode opcode, int address)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(opcode);
    // Big-endian 24-bit address; higher bits are dropped.
    bytes[1] = char(address >> 16);
    bytes[2] = char(address >> 8);
    bytes[3] = char(address);
    return bytes;
}

QByteArray ReadLine(int count)
{
    return protocol::WriteReadLine(4, count);
}

Status Classify(quint8 status)
{
    if (status & 0x01)
        return Status::Busy;
    // Bit 0 (busy) outranks bit 1 (latch).
    return (status & 0x02) ? Status::ReadyLatched : Status::Ready;
}

bool NoChip(const QByteArray &id)
{
    return id.size() < 3 || id == QByteArray(3, '\xFF') || id == QByteArray(3, '\0');
}

int ChipSize(const QByteArray &id)
{
    if (id.size() < 3)
        return 0;
    const int capacity = quint8(id[2]);
    // Byte 0x17 gives 1 << 23, 8 MiB.
    return capacity >= 16 && capacity <= 24 ? 1 << capacity : 0;
}

QByteArray IdText(const QByteArray &id)
{
    return id.toHex().toUpper();
}

QByteArray SizeText(int bytes)
{
    if (bytes >= 0x100000)
        return QByteArray::number(bytes / 0x100000) + "MB";
    // Truncates: 1.5 MiB shows as "1MB".
    return QByteArray::number(bytes / 1024) + "KB";
}

int ChipEraseLimitMs(int chip_size)
{
    const int mib = (chip_size > 0 ? chip_size : AddressSpace) / 0x100000;
    // 8 MiB gives 200000 ms; chips under 1 MiB still get 25000 ms.
    return qMax(1, mib) * 25000;
}

QByteArray DisplayText(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray text;
    text.reserve(qMin(bytes.size() * 3, DisplayCharsMax + 3));
    for (char c : bytes) {
        // Checked before appending, so the text may pass DisplayCharsMax by up to 3 characters,
        // which the reserve allows for.
        if (text.size() > DisplayCharsMax)
            break;
        text.append(digits[quint8(c) >> 4]);
        text.append(digits[quint8(c) & 15]);
        text.append(' ');
    }
    return text;
}

QString RateText(qint64 done, qint64 total, qint64 elapsed_ms)
{
    if (done <= 0 || elapsed_ms <= 0)
        return {};
    const double rate = double(done) / double(elapsed_ms); // bytes per ms = 1000 B/s
    // 51200 bytes in 1000 ms is 51.2 B/ms, shown as 50.0KB/s; with 102400 total, 1 s remains.
    const qint64 left_s = qint64(double(qMax<qint64>(total - done, 0)) / rate / 1000.0 + 0.5);
    return QStringLiteral("%1KB/s  剩余 %2:%3")
        .arg(rate * 1000.0 / 1024.0, 0, 'f', 1)
        .arg(left_s / 60)
        .arg(left_s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace spiflash
