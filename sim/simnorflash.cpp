/*
 * Simulates the SPI NOR flash one chip select at a time. transaction takes the opcode from the
 * first byte, takes a 24-bit address from the next three, and returns read_count bytes preset to
 * 0xFF. Status reads work at any time; every other command is ignored while busy_until lies ahead
 * on the clock. Program and erase require the write-enable latch and no protection; they change
 * the lazily made memory, then startBusy clears the latch and opens the busy window.
 */
#include "sim/simnorflash.h"

#include <array>
#include <cstring>

namespace {
enum Opcode : quint8 {
    ReadId = 0x9F,
    ReadStatus = 0x05,
    WriteEnable = 0x06,
    WriteDisable = 0x04,
    ReadData = 0x03,
    PageProgram = 0x02,
};

struct Erase {
    quint8 opcode;
    int size; // bytes, aligned; Size for the whole chip
    std::chrono::microseconds busy;
};
// The sizes are powers of two, so masking with ~(size-1) aligns down: address 0x12345 with a 4 KiB
// sector erases from 0x12000.
const std::array<Erase, 4> erases{{
    {0x20, 4 * 1024, SimNorFlash::SectorEraseTime},
    {0x52, 32 * 1024, SimNorFlash::Block32EraseTime},
    {0xD8, 64 * 1024, SimNorFlash::Block64EraseTime},
    {0x60, SimNorFlash::Size, SimNorFlash::ChipEraseTime},
}};
const quint8 identification[] = {0xC2, 0x20, 0x17};

int address(const QByteArray &in)
{
    if (in.size() < 4)
        return -1;
    // The address wraps modulo 8 MiB. Fewer than the opcode plus three address bytes gives -1, and
    // the command does nothing.
    return ((quint8(in[1]) << 16) | (quint8(in[2]) << 8) | quint8(in[3])) % SimNorFlash::Size;
}
} // namespace

QByteArray &SimNorFlash::memory()
{
    // The non-const overload goes through the const one, so both share the lazy allocation.
    return const_cast<QByteArray &>(static_cast<const SimNorFlash *>(this)->memory());
}

const QByteArray &SimNorFlash::memory() const
{
    if (contents.isEmpty())
        contents = QByteArray(Size, char(0xFF));
    return contents;
}

bool SimNorFlash::busy() const
{
    return clock->now() < busy_until;
}

quint8 SimNorFlash::status() const
{
    // Bit 0 is busy and bit 1 is the write-enable latch.
    return quint8((busy() ? 0x01 : 0) | (write_enable ? 0x02 : 0));
}

void SimNorFlash::startBusy(std::chrono::nanoseconds time)
{
    busy_until = clock->now() + time;
    // Clearing the latch here means each program or erase needs its own write enable.
    write_enable = false;
}

QByteArray SimNorFlash::transaction(const QByteArray &in, int read_count)
{
    QByteArray out(qMax(0, read_count), char(0xFF));
    if (presence != Presence::Present)
        return presence == Presence::MissingHigh ? out : out.fill('\0');
    if (in.isEmpty())
        return out;
    const quint8 opcode = quint8(in[0]);
    if (opcode == ReadStatus) {
        // Every byte clocked out repeats the status, so one read can poll several times.
        out.fill(char(status()));
        return out;
    }
    if (busy())
        return out;
    switch (opcode) {
    case ReadId:
        for (int i = 0; i < out.size(); ++i)
            out[i] = char(identification[i % 3]);
        return out;
    case WriteEnable:
        write_enable = true;
        return out;
    case WriteDisable:
        write_enable = false;
        return out;
    case ReadData: {
        const int at = address(in);
        if (at < 0)
            return out;
        const QByteArray &cells = memory();
        for (int i = 0; i < out.size(); ++i)
            out[i] = cells[(at + i) % Size];
        return out;
    }
    case PageProgram: {
        const int at = address(in);
        if (at < 0 || !write_enable || protect)
            return out;
        const int page = at & ~(PageSize - 1);
        int offset = at & (PageSize - 1);
        QByteArray &cells = memory();
        // Programming only clears bits: 0x0F over 0xF0 leaves 0x00. Bytes past the page end wrap
        // to the start of the same page.
        for (int i = 4; i < in.size(); ++i) {
            if (page + offset != weak_byte)
                cells[page + offset] = char(quint8(cells[page + offset]) & quint8(in[i]));
            offset = (offset + 1) % PageSize;
        }
        startBusy(ProgramTime);
        return out;
    }
    default:
        break;
    }
    for (const Erase &e : erases) {
        if (e.opcode != opcode)
            continue;
        // Chip erase takes no address and needs only the opcode.
        const int at = e.size == Size ? 0 : address(in);
        // Refused commands return before startBusy, so the latch stays set.
        if (at < 0 || !write_enable || protect)
            return out;
        const int start = at & ~(e.size - 1);
        std::memset(memory().data() + start, 0xFF, size_t(e.size));
        startBusy(e.busy);
        return out;
    }
    return out;
}
