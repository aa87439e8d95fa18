#pragma once
// The frames the programmers write to a target's bootloader, the same on every bus.
// Multi-byte numbers go most significant byte first unless a builder says otherwise; frames
// that carry a check byte end with the CRC8 of all bytes before it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

enum class BootBus { I2C, SPI, CAN };

namespace BootOpcode {
constexpr quint8 Erase = 0xC4;
constexpr quint8 BlankCheck = 0xD1;
constexpr quint8 WriteMemory = 0xB1;
constexpr quint8 ReadMemory = 0x91;
constexpr quint8 Go = 0xA1;
constexpr quint8 Certification = 0xE6;
constexpr quint8 CrcCheck = 0xD0;
} // namespace BootOpcode

namespace BootAnswer {
constexpr quint8 DefaultAck = 0x79; // before a chip list is loaded, and always on CAN
constexpr quint8 Nack = 0x1F;
} // namespace BootAnswer

constexpr quint8 StartByte = 0x3F;
constexpr quint32 GoAppAddress = 0xFFFFFFFE;        // start the application
constexpr quint32 GoBootloaderAddress = 0xFFFFFFFD; // enter the bootloader
constexpr int MaxFrameBytes = 256;                  // data and count frames carry N - 1 in one byte
constexpr int CertificationValueBytes = 32;

// Exclusive OR of all bytes, starting from 0.
quint8 CRC8(const QByteArray &bytes);

QByteArray StartFrame();
// The command code, then the code XOR 0xFF.
QByteArray OpcodeFrame(quint8 code);
QByteArray AddressFrame(quint32 address);
// (count - 1) as 32 bits; empty for a count of 0, which the frame cannot express.
QByteArray LengthFrame(quint32 count);
// N - 1 and its complement for a read of N bytes; empty unless 1 <= N <= 256.
QByteArray CountFrame(int count);
// N - 1, the N bytes and their check byte; empty unless 1 <= N <= 256.
QByteArray DataFrame(const QByteArray &data);
// (pages - 1) as 16 bits, then the page numbers as the erase list holds them (two bytes each);
// empty for an empty or odd list.
QByteArray EraseFrame(const QByteArray &pageBytes);
// 0x03, the value least significant byte first, the check byte.
QByteArray WordFrame(quint32 value);
// The 32 bytes of a random or pass value and their check byte; empty for another length.
QByteArray CertificationFrame(const QByteArray &value);

// The most pages one erase frame carries on the bus.
int EraseChunkPages(BootBus bus);
// The erase list cut from its start into chunks of list bytes, at most EraseChunkPages each.
QList<QByteArray> EraseChunks(const QByteArray &eraseList, BootBus bus);

// One program or read packet of an image piece.
struct BootPacket {
    quint32 address;
    int offset; // into the piece
    int length;
};

bool IsValidPacketSize(int packetSize);
// The refusal of a packet size the frames cannot carry ("芯片的PacketSize为%1,应在1到256之间!"),
// empty for one they can. The programmer dialog that chose the chip shows it in a warning box
// titled "提示".
QString CheckPacketSize(int packetSize);
// The piece cut from its start into packets of packetSize bytes, the last one holding the rest;
// empty for a packet size that is not valid.
QList<BootPacket> Packets(quint32 start, int length, int packetSize);

// A random or pass value typed as eight groups of eight hex digits ("-" between them ignored):
// each group is a 32-bit number contributing its bytes least significant first. Nothing unless
// exactly 64 hex digits remain.
std::optional<QByteArray> CertificationValue(const QString &text);

// The first four bytes read from the target as one value, the first byte the least significant;
// nothing when fewer than four came.
std::optional<quint32> ReadValue(const QByteArray &bytes);
