/*
 * Builds the byte frames the bootloader exchanges, and the helpers that split an image or erase
 * list into them. Most frames end in a check byte from withCrc8, the XOR of all the earlier bytes.
 * Counts and lengths go on the wire as the value minus one, and builders return an empty array for
 * input they cannot frame.
 */
#include "engines/bootloader/bootframes.h"

#include <QRegularExpression>

namespace {

constexpr quint8 WordFrameTag = 0x03;
constexpr int CertificationGroups = 8;
constexpr int CertificationGroupDigits = 8;

constexpr int WireErasePages = 20; // I2C and SPI: one frame of at most 43 bytes
constexpr int CanErasePages = 125; // CAN: an erase frame of 253 bytes

void appendBigEndian32(QByteArray &frame, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.append(char((value >> shift) & 0xFF));
}

void appendLittleEndian32(QByteArray &frame, quint32 value)
{
    for (int shift = 0; shift <= 24; shift += 8)
        frame.append(char((value >> shift) & 0xFF));
}

QByteArray withCrc8(QByteArray frame)
{
    frame.append(char(CRC8(frame)));
    return frame;
}

} // namespace

// XOR of every byte, e.g. 0x12 and 0x34 give 0x26.
quint8 CRC8(const QByteArray &bytes)
{
    quint8 x = 0;
    for (char c : bytes)
        x ^= quint8(c);
    return x;
}

QByteArray StartFrame()
{
    return QByteArray(1, char(StartByte));
}

QByteArray OpcodeFrame(quint8 code)
{
    // The code followed by its complement, e.g. 0x11 gives 11 EE.
    QByteArray frame;
    frame.append(char(code));
    frame.append(char(code ^ 0xFF));
    return frame;
}

QByteArray AddressFrame(quint32 address)
{
    QByteArray frame;
    appendBigEndian32(frame, address);
    return withCrc8(frame);
}

QByteArray LengthFrame(quint32 count)
{
    // A zero length cannot be sent as length minus one. A length of 0x100 goes out as 00 00 00 FF
    // plus the check byte.
    if (count == 0)
        return {};
    QByteArray frame;
    appendBigEndian32(frame, count - 1);
    return withCrc8(frame);
}

QByteArray CountFrame(int count)
{
    // Sent like an opcode, as count minus one followed by its complement, e.g. 4 gives 03 FC.
    if (count < 1 || count > MaxFrameBytes)
        return {};
    return OpcodeFrame(quint8(count - 1));
}

QByteArray DataFrame(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > MaxFrameBytes)
        return {};
    QByteArray frame;
    frame.reserve(data.size() + 2);
    // Because the length byte holds size minus one, 256 bytes fit in one byte.
    frame.append(char(data.size() - 1));
    frame.append(data);
    return withCrc8(frame);
}

QByteArray EraseFrame(const QByteArray &pageBytes)
{
    // Each page takes two bytes. The page count n goes first as n-1 in two big-endian bytes, so 20
    // pages give 00 13.
    if (pageBytes.isEmpty() || pageBytes.size() % 2 != 0)
        return {};
    const int pages = pageBytes.size() / 2;
    QByteArray frame;
    frame.append(char(((pages - 1) >> 8) & 0xFF));
    frame.append(char((pages - 1) & 0xFF));
    frame.append(pageBytes);
    return withCrc8(frame);
}

QByteArray WordFrame(quint32 value)
{
    QByteArray frame(1, char(WordFrameTag));
    appendLittleEndian32(frame, value);
    return withCrc8(frame);
}

QByteArray CertificationFrame(const QByteArray &value)
{
    if (value.size() != CertificationValueBytes)
        return {};
    return withCrc8(value);
}

int EraseChunkPages(BootBus bus)
{
    return bus == BootBus::CAN ? CanErasePages : WireErasePages;
}

QList<QByteArray> EraseChunks(const QByteArray &eraseList, BootBus bus)
{
    const int chunkBytes = 2 * EraseChunkPages(bus);
    QList<QByteArray> chunks;
    // The last chunk holds the remainder, e.g. 50 I2C pages (100 bytes, 40 bytes per chunk) give
    // chunks of 40, 40 and 20 bytes.
    for (int sent = 0; sent < eraseList.size(); sent += chunkBytes)
        chunks.append(eraseList.mid(sent, chunkBytes));
    return chunks;
}

bool IsValidPacketSize(int packetSize)
{
    return packetSize >= 1 && packetSize <= MaxFrameBytes;
}

QString CheckPacketSize(int packetSize)
{
    if (IsValidPacketSize(packetSize))
        return {};
    return QStringLiteral("芯片的PacketSize为%1,应在1到256之间!").arg(packetSize);
}

QList<BootPacket> Packets(quint32 start, int length, int packetSize)
{
    QList<BootPacket> packets;
    if (!IsValidPacketSize(packetSize))
        return packets;
    for (int offset = 0; offset < length; offset += packetSize)
        packets.append(BootPacket{start + quint32(offset), offset, std::min(packetSize, length - offset)});
    return packets;
}

std::optional<QByteArray> CertificationValue(const QString &text)
{
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    QString digits = text;
    // Dashes are dropped, and then exactly 64 hex digits must remain.
    digits.remove(QLatin1Char('-'));
    if (!hexDigits.match(digits).hasMatch())
        return std::nullopt;
    QByteArray value;
    // Each 8-digit group becomes a word stored least significant byte first, e.g. "01020304" gives
    // 04 03 02 01.
    for (int g = 0; g < CertificationGroups; ++g) {
        const quint32 group = digits.midRef(g * CertificationGroupDigits, CertificationGroupDigits).toUInt(nullptr, 16);
        appendLittleEndian32(value, group);
    }
    return value;
}

std::optional<quint32> ReadValue(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    quint32 value = 0;
    // Bytes 01 02 03 04 give 0x04030201; any bytes past the fourth are ignored.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes[i]);
    return value;
}
