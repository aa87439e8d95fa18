#pragma once
// The serial NOR flash's command set and the plans a flash job is made of: request lines, erase
// units, status classes, the chip's size from its identification. No widgets, no link.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace spiflash {

constexpr int AddressSpace = 0x1000000; // 24-bit addresses
constexpr int PageSize = 256;
constexpr int ReadRequestMax = 0x50000; // bytes asked for by one read request
constexpr int ReadReportBytes = 52;     // read bytes per data report, but the last of a request
constexpr int DisplayCharsMax = 196608; // hex text shown by a read

enum Opcode : quint8 {
    ReadIdentification = 0x9F,
    ReadStatus = 0x05,
    WriteEnable = 0x06,
    ReadData = 0x03,
    PageProgram = 0x02,
    SectorErase = 0x20,
    Block32Erase = 0x52,
    Block64Erase = 0xD8,
    ChipErase = 0x60,
};

// An erase unit of the chip: its opcode, size, and how long the chip may stay busy with it.
struct EraseUnit {
    Opcode opcode;
    int size;
    int busy_limit_ms;
};
// From the largest to the smallest.
extern const std::array<EraseUnit, 3> eraseUnits;
const EraseUnit *UnitOf(Opcode opcode);

// One erase of a plan: the opcode and the address it is sent with (a multiple of its size).
struct Erase {
    Opcode opcode;
    int address;
    bool operator==(const Erase &o) const { return opcode == o.opcode && address == o.address; }
};

// The erases that cover [start, start + size) with no unit reaching below start rounded down to
// 4 KiB: from that address on, a 64 KiB block where it is 64 KiB-aligned and more than 32 KiB
// remain, else a 32 KiB block where it is so aligned and more than 16 KiB remain, else a sector.
QList<Erase> ErasePlan(int start, int size);
// The span the plan erases, [first, end).
int PlanStart(const QList<Erase> &plan);
int PlanEnd(const QList<Erase> &plan);

// The SPI bytes of a transaction (they follow its request line as data chunks), and the read request.
QByteArray Command(Opcode opcode, int address); // the opcode and a 24-bit address
QByteArray ReadLine(int count);                 // the read request, count <= ReadRequestMax

// Status register classes.
enum class Status { Busy, Ready, ReadyLatched };
Status Classify(quint8 status);

// Identification: FF FF FF and 00 00 00 are what the bus gives without a chip (MISO high or low).
bool NoChip(const QByteArray &id);
// The chip's size from the capacity byte of its identification (2^n bytes), or 0 when the byte
// is not a capacity between 64 KiB and 16 MiB.
int ChipSize(const QByteArray &id);
// Upper-case hex of the identification, "C22017".
QByteArray IdText(const QByteArray &id);
// "8MB", "512KB".
QByteArray SizeText(int bytes);
// How long a chip erase may take: generous, from the chip's size (the full address space when
// unknown).
int ChipEraseLimitMs(int chip_size);

// Two upper-case hex digits and a blank per byte, stopping once the text exceeds DisplayCharsMax.
QByteArray DisplayText(const QByteArray &bytes);

// "12.3KB/s  剩余 0:42": the rate from bytes done over elapsed time and the time left for the
// rest; empty until there is something to tell.
QString RateText(qint64 done, qint64 total, qint64 elapsed_ms);

} // namespace spiflash
