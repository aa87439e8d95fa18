#include "programmers/bootloader/targetimage.h"

#include "link/intelhex.h"
#include "programmers/bootloader/mytarnmap.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *const AddressMessage = "Hex文件地址不合法!";
const char *const LengthMessage = "Hex文件长度不合法!";
const char *const UnreadableMessage = "Hex文件无法读取!";
const char *const TooLargeMessage = "Hex文件过大!";
const char *const MalformedMessage = "Hex文件第%1行格式错误!";
const char *const ChecksumMessage = "Hex文件记录校验错误!";

// Far above any target flash written as HEX text; keeps a wrong file from exhausting memory.
constexpr qint64 MaxHexFileBytes = qint64(256) << 20;
constexpr qint64 MaxPieceBytes = qint64(256) << 20;

constexpr int DataBytesPerLine = 16;
constexpr int WordBytes = 4;
constexpr char FillByte = char(0xFF);

// One record of the file, its bytes kept in a buffer shared by all records.
struct Record {
    quint8 type;
    quint16 address;
    bool checksumOk;
    int dataOffset; // into the shared buffer
    int dataLength;
};

struct ParsedHex {
    std::vector<Record> records; // data and extended linear address records only
    QByteArray bytes;            // every kept record's bytes, one record after the other
};

// Decodes every record line of the text once. A line whose first character is not ":" is
// ignored; a record line that is not well formed makes the whole file unusable.
std::optional<ParsedHex> parseRecords(const QByteArray &text, int &badLine)
{
    ParsedHex parsed;
    parsed.bytes.reserve(text.size() / 2 + 1);
    intelhex::RecordReader reader(text);
    intelhex::Record record;
    while (reader.next(record)) {
        if (!record.well_formed) {
            badLine = record.line;
            return std::nullopt;
        }
        const quint8 type = record.type();
        if (type != intelhex::DataRecord && type != intelhex::ExtendedLinearAddressRecord)
            continue;
        parsed.records.push_back(
            Record{type, record.address(), record.checksum_ok, int(parsed.bytes.size()) + 4, record.dataSize()});
        parsed.bytes.append(record.bytes);
    }
    return parsed;
}

void reportChecksumFailure(const ParsedHex &hex, const Record &r)
{
    const QByteArray all = hex.bytes.mid(r.dataOffset - 4, r.dataLength + intelhex::BytesAroundData);
    std::printf("checksum failed! %s\n", all.toHex(' ').toUpper().constData());
}

// A piece while the file is read.
struct Piece {
    qint64 start = 0;
    int bank = 0;
    QByteArray data;
    bool badStart = false;  // the record that opened the piece failed its checksum
    bool tooLong = false;   // the piece reached past its bank's end
    bool backwards = false; // a record went below the end of the one before it
    bool badRecord = false; // a later record failed its checksum: its bytes would be missing
};

// One pass over the records for bank b: the first data record after each extended address
// record decides whether the records that follow belong to the bank's piece.
void bankPass(const ParsedHex &hex, const ChipGeometry &geometry, int b, std::vector<Piece> &pieces)
{
    const qint64 windowStart = geometry.windowStart(b);
    const qint64 windowEnd = geometry.windowEnd(b);
    const qint64 bankEnd = windowStart + geometry.bankSize(b);
    qint64 upper = 0;
    bool collecting = false;
    Piece *piece = nullptr;
    qint64 previousEnd = 0;
    for (const Record &r : hex.records) {
        if (r.type == intelhex::ExtendedLinearAddressRecord) {
            upper = (quint8(hex.bytes[r.dataOffset]) << 8) | quint8(hex.bytes[r.dataOffset + 1]);
            collecting = false;
            continue;
        }
        const qint64 address = (upper << 16) | r.address;
        bool opened = false;
        if (!collecting) {
            if (address > windowEnd)
                return;
            if (address < windowStart)
                continue;
            collecting = true;
            const bool taken =
                std::any_of(pieces.begin(), pieces.end(), [address](const Piece &p) { return p.start == address; });
            if (!piece && !taken) {
                pieces.push_back(Piece{address, b, {}, false, false, false, false});
                piece = &pieces.back();
                previousEnd = address;
                opened = true;
            }
        }
        if (!piece)
            continue; // the bank's data already belongs to a piece of an earlier bank
        if (!r.checksumOk) {
            reportChecksumFailure(hex, r);
            piece->badStart = piece->badStart || opened;
            piece->badRecord = piece->badRecord || !opened;
            continue;
        }
        if (address < previousEnd) {
            piece->backwards = true;
            return;
        }
        const qint64 recordEnd = address + r.dataLength;
        if (recordEnd > bankEnd || recordEnd - piece->start > MaxPieceBytes) {
            piece->tooLong = true;
            return;
        }
        piece->data.append(int(address - previousEnd), FillByte);
        piece->data.append(hex.bytes.constData() + r.dataOffset, r.dataLength);
        previousEnd = recordEnd;
    }
}

// The pieces of the file, bank by bank in bank order.
std::vector<Piece> Hex2int(const ParsedHex &hex, const ChipGeometry &geometry)
{
    std::vector<Piece> pieces;
    for (int b = 0; b < geometry.bankCount(); ++b)
        bankPass(hex, geometry, b, pieces);
    return pieces;
}

// The pages a piece touches, each as high byte and low byte of its number.
QByteArray startpagefunc(qint64 start, int length, int b, const ChipGeometry &geometry)
{
    const qint64 offset = start - geometry.windowStart(b);
    const qint64 firstPage = offset / geometry.singlepagecount;
    const qint64 lastPage = (offset + length - 1) / geometry.singlepagecount;
    QByteArray pages;
    for (qint64 i = firstPage; i <= lastPage; ++i) {
        const qint64 page = geometry.startpage[b] + i;
        pages.append(char(page / 256));
        pages.append(char(page % 256));
    }
    return pages;
}

QByteArray hexRecord(const QByteArray &bytes)
{
    return ':' + (bytes + char(intelhex::RecordChecksum(bytes))).toHex().toUpper();
}

QByteArray extendedAddressRecord(quint16 upper)
{
    const char bytes[] = {2, 0, 0, char(intelhex::ExtendedLinearAddressRecord), char(upper >> 8), char(upper & 0xFF)};
    return hexRecord(QByteArray(bytes, sizeof bytes));
}

QByteArray dataRecord(quint16 address, const char *data, int length)
{
    QByteArray bytes;
    bytes.append(char(length));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(intelhex::DataRecord));
    bytes.append(data, length);
    return hexRecord(bytes);
}

} // namespace

ChipGeometry ChipGeometry::FromTarnmap(const MyTarnmap &chip)
{
    return ChipGeometry{chip.StartHexAddresses, chip.StartPages, chip.EndPages, chip.PageSize};
}

int ChipGeometry::bankCount() const
{
    return std::min({start_address_tarnmap.size(), startpage.size(), sumpagecount.size()});
}

qint64 ChipGeometry::windowStart(int b) const
{
    return start_address_tarnmap[b];
}

qint64 ChipGeometry::windowEnd(int b) const
{
    return windowStart(b) + qint64(sumpagecount[b] - startpage[b]) * singlepagecount;
}

qint64 ChipGeometry::bankSize(int b) const
{
    return qint64(sumpagecount[b] - startpage[b] + 1) * singlepagecount;
}

std::optional<TargetImage> TargetImage::Load(const QString &path, const ChipGeometry &geometry, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QString::fromUtf8(UnreadableMessage);
        return std::nullopt;
    }
    if (file.size() > MaxHexFileBytes) {
        error = QString::fromUtf8(TooLargeMessage);
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QString::fromUtf8(UnreadableMessage);
        return std::nullopt;
    }

    int badLine = 0;
    const std::optional<ParsedHex> hex = parseRecords(text, badLine);
    if (!hex) {
        error = QString::fromUtf8(MalformedMessage).arg(badLine);
        return std::nullopt;
    }

    std::vector<Piece> pieces = Hex2int(*hex, geometry);
    if (pieces.empty()) {
        error = QString::fromUtf8(AddressMessage);
        return std::nullopt;
    }

    TargetImage image;
    for (Piece &piece : pieces) {
        if (piece.badStart || piece.backwards || (piece.data.isEmpty() && !piece.tooLong)) {
            error = QString::fromUtf8(AddressMessage);
            return std::nullopt;
        }
        // A record that failed its checksum would leave 0xFF where its data belongs and the
        // read-back would compare against the same hole: such a file is never written.
        if (piece.badRecord) {
            error = QString::fromUtf8(ChecksumMessage);
            return std::nullopt;
        }
        const int fill = (WordBytes - piece.data.size() % WordBytes) % WordBytes;
        piece.data.append(fill, FillByte);
        const qint64 offset = piece.start - geometry.windowStart(piece.bank);
        if (piece.tooLong || offset + piece.data.size() > geometry.bankSize(piece.bank)) {
            error = QString::fromUtf8(LengthMessage);
            return std::nullopt;
        }
        image.HexStartAddress.append(QString::asprintf("%08llX", static_cast<unsigned long long>(piece.start)));
        image.bank.append(piece.bank);
        image.listlength.append(piece.data.size());
        image.sumlistLength += piece.data.size();
        image.ExtentstEraseBuffer += startpagefunc(piece.start, piece.data.size(), piece.bank, geometry);
        image.checkvalue.append(Crc32(piece.data));
        image.hex_buf.append(piece.data);
    }
    return image;
}

quint32 TargetImage::Crc32(const QByteArray &bytes)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

QString TargetImage::GetHex(const QStringList &starts, const QList<QByteArray> &data)
{
    if (starts.size() != data.size())
        return {};
    QList<QByteArray> lines;
    for (int p = 0; p < starts.size(); ++p) {
        bool ok = false;
        const quint32 start = starts[p].toUInt(&ok, 16);
        if (!ok)
            return {};
        const QByteArray &bytes = data[p];
        std::optional<quint16> upperWritten;
        for (int k = 0; k * DataBytesPerLine < bytes.size(); ++k) {
            const quint32 address = start + quint32(k * DataBytesPerLine);
            const quint16 upper = quint16(address >> 16);
            if (upperWritten != upper) {
                lines.append(extendedAddressRecord(upper));
                upperWritten = upper;
            }
            const int length = std::min(DataBytesPerLine, int(bytes.size()) - k * DataBytesPerLine);
            lines.append(dataRecord(quint16(address & 0xFFFF), bytes.constData() + k * DataBytesPerLine, length));
        }
    }
    lines.append(":00000001FF");
    return QString::fromLatin1(lines.join('\n'));
}

bool TargetImage::SaveHex(const QString &path, const QString &hex_str)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const QByteArray bytes = hex_str.toLatin1();
    return file.write(bytes) == bytes.size() && file.flush();
}
