#include "link/hexfile.h"

#include <QDebug>
#include <QFile>

#include <array>

namespace {

constexpr quint8 DataRecord = 0x00;
constexpr quint8 ExtendedLinearAddress = 0x04;

// Byte count, two address bytes, type, data, checksum: the count must match the data, and an
// extended linear address carries exactly the two upper address bytes.
bool wellFormed(const QByteArray &record)
{
    if (record.size() < 5 || quint8(record[0]) != record.size() - 5)
        return false;
    return quint8(record[3]) != ExtendedLinearAddress || record.size() == 7;
}

quint16 bigEndian16(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

void chopLineEnd(QByteArray &line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '
                               || line.back() == '\t'))
        line.chop(1);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The check value's polynomial, most significant bit first. Row 0 of the table is the effect
// of byte i leaving the top of the register over eight shifts; row k is the effect of that byte
// when k more bytes follow it. With 32 rows (32 KiB) a block of 32 bytes is folded in at once,
// the lookups independent of one another, instead of one byte after the other.
constexpr quint32 Polynomial = 0x04C11DB7;
constexpr int BlockBytes = 32;

using CrcTable = std::array<std::array<quint32, 256>, BlockBytes>;

constexpr CrcTable makeCrcTable()
{
    CrcTable table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ Polynomial : value << 1;
        table[0][i] = value;
    }
    for (int row = 1; row < BlockBytes; ++row)
        for (int i = 0; i < 256; ++i)
            table[row][i] = (table[row - 1][i] << 8) ^ table[0][table[row - 1][i] >> 24];
    return table;
}

constexpr CrcTable crcTable = makeCrcTable();

quint32 littleEndian32(const uchar *bytes)
{
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

// The effect of a word's four bytes on the register when `row` more bytes follow its byte at
// offset 0 (the word's bytes enter from the most significant one down: b3, b2, b1, b0).
quint32 crcFold(quint32 word, int row)
{
    return crcTable[row][word & 0xFF] ^ crcTable[row + 1][(word >> 8) & 0xFF]
           ^ crcTable[row + 2][(word >> 16) & 0xFF] ^ crcTable[row + 3][word >> 24];
}

quint32 crcWord(quint32 crc, quint32 word)
{
    return crcFold(crc ^ word, 0);
}

// Eight words at once: word j is followed by the 4 * (7 - j) bytes of the words after it.
quint32 crcBlock(quint32 crc, const uchar *bytes)
{
    quint32 result = crcFold(crc ^ littleEndian32(bytes), BlockBytes - 4);
    for (int j = 1; j < BlockBytes / 4; ++j)
        result ^= crcFold(littleEndian32(bytes + 4 * j), BlockBytes - 4 - 4 * j);
    return result;
}

} // namespace

QByteArray char2hex(const QByteArray &line)
{
    if (!line.startsWith(':') || line.size() % 2 != 1)
        return {};
    QByteArray bytes(line.size() / 2, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit(line[1 + 2 * i]);
        const int low = hexDigit(line[2 + 2 * i]);
        if (high < 0 || low < 0)
            return {};
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

int checksum(const QByteArray &record)
{
    if (record.isEmpty())
        return 1;
    quint8 sum = 0;
    for (int i = 0; i < record.size() - 1; ++i)
        sum += quint8(record[i]);
    return quint8(-sum) == quint8(record.back()) ? 0 : 1;
}

HexImage GetHexData(const QString &path, quint32 start_address)
{
    HexImage image;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        image.error = file.errorString();
        return image;
    }
    quint32 upper = 0;
    bool accepting = false;
    quint32 end = 0;
    int line_number = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        ++line_number;
        chopLineEnd(line);
        if (!line.startsWith(':'))
            continue;
        const QByteArray record = char2hex(line);
        if (!wellFormed(record) || checksum(record) != 0) {
            qWarning().noquote() << "checksum failed!"
                                 << (record.isEmpty() ? QString::fromLatin1(line)
                                                      : QString::fromLatin1(record.toHex(' ').toUpper()));
            image.bad_lines.append(line_number);
            continue;
        }
        const quint8 type = quint8(record[3]);
        if (type == ExtendedLinearAddress)
            upper = bigEndian16(record, 4); // only counts until the first record is accepted
        if (type != DataRecord)
            continue;
        const quint32 address = bigEndian16(record, 1);
        if (!accepting) {
            if ((upper << 16 | address) < start_address)
                continue;
            accepting = true;
            end = address;
        }
        if (address > end)
            image.data.append(int(address - end), '\xFF');
        image.data.append(record.mid(4, record.size() - 5));
        end = address + quint32(record.size() - 5);
    }
    if (image.data.size() % 4 != 0)
        image.data.append(4 - image.data.size() % 4, '\xFF');
    return image;
}

quint32 GetCheckValue(const QByteArray &image)
{
    const int whole = image.size() / 4 * 4;
    const auto *bytes = reinterpret_cast<const uchar *>(image.constData());
    quint32 crc = 0xFFFFFFFFu;
    int i = 0;
    for (; i + BlockBytes <= whole; i += BlockBytes)
        crc = crcBlock(crc, bytes + i);
    for (; i < whole; i += 4)
        crc = crcWord(crc, littleEndian32(bytes + i));
    if (whole < image.size()) {
        QByteArray last = image.mid(whole);
        last.append(4 - last.size(), '\xFF');
        crc = crcWord(crc, littleEndian32(reinterpret_cast<const uchar *>(last.constData())));
    }
    return crc;
}
