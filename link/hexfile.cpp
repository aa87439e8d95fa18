#include "link/hexfile.h"

#include "link/intelhex.h"

#include <QDebug>
#include <QFile>

#include <array>
#include <limits>

namespace {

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
    return crcTable[row][word & 0xFF] ^ crcTable[row + 1][(word >> 8) & 0xFF] ^ crcTable[row + 2][(word >> 16) & 0xFF] ^
           crcTable[row + 3][word >> 24];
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

namespace {
QString hex32(quint64 value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// The file's text without copying it into memory of our own: mapped when the system can,
// read whole only when it cannot (a pipe, an empty file).
class FileText
{
public:
    explicit FileText(QFile &file)
    {
        const qint64 size = file.size();
        if (size > 0 && size <= std::numeric_limits<int>::max()) {
            if (uchar *mapped = file.map(0, size))
                text = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), int(size));
        }
        if (text.isNull())
            text = file.readAll();
    }
    QByteArray text;
};
} // namespace

HexImage GetHexData(const QString &path, quint32 start_address, quint32 flash_size)
{
    HexImage image;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        image.error = file.errorString();
        return image;
    }
    const auto refuse = [&image](const QString &why) {
        image.data.clear();
        image.error = why;
        return image;
    };
    const FileText source(file);
    const quint64 start = start_address;
    intelhex::AddressBase base;
    bool accepting = false;
    bool below_start = false;
    quint64 previous = 0; // address of the last record placed
    intelhex::RecordReader reader(source.text);
    intelhex::Record record;
    intelhex::DataRun runs[2];
    while (reader.next(record)) {
        if (!record.checksum_ok) {
            qWarning().noquote() << "checksum failed!"
                                 << QString::fromLatin1(record.bytes.isEmpty() ? record.lineText()
                                                                               : record.bytes.toHex(' ').toUpper());
            image.bad_lines.append(record.line);
            continue;
        }
        if (base.follow(record) || record.type() != intelhex::DataRecord || record.dataSize() == 0)
            continue;
        const int count = base.place(record, runs);
        for (int r = 0; r < count; ++r) {
            const quint64 address = runs[r].address;
            const quint64 end = address + quint64(runs[r].length);
            if (!accepting && end <= start) {
                below_start = true; // before the image, as in a file that also holds the loader
                continue;
            }
            if (!accepting && address < start)
                return refuse(QStringLiteral("第%1行的记录跨越了起始地址%2").arg(record.line).arg(hex32(start)));
            const quint64 image_end = start + quint64(image.data.size());
            if (accepting && address < previous)
                return refuse(
                    QStringLiteral("第%1行的记录(地址%2)倒退到了前面的记录之前").arg(record.line).arg(hex32(address)));
            if (accepting && address < image_end)
                return refuse(
                    QStringLiteral("第%1行的记录(地址%2)与前一条记录重叠").arg(record.line).arg(hex32(address)));
            if (end - start > flash_size)
                return refuse(QStringLiteral("第%1行的记录(地址%2)超出了Flash范围%3-%4")
                                  .arg(record.line)
                                  .arg(hex32(address))
                                  .arg(hex32(start))
                                  .arg(hex32(start + flash_size - 1)));
            accepting = true;
            previous = address;
            image.data.append(int(address - image_end), '\xFF');
            image.data.append(record.data() + runs[r].offset, runs[r].length);
        }
    }
    if (image.data.isEmpty()) {
        image.error =
            below_start ? QStringLiteral("数据都位于起始地址%1之下").arg(hex32(start)) : QStringLiteral("没有程序数据");
        return image;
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
