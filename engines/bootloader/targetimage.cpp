#include "engines/bootloader/targetimage.h"

#include "link/intelhex.h"
#include "engines/bootloader/mytarnmap.h"

#include <QFile>
#include <QSaveFile>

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
const char *const ChecksumMessage = "Hex文件第%1行记录校验错误!";
const char *const OverlapMessage = "Hex文件数据地址重叠!";
const char *const OutsideMessage = "Hex文件中%1的数据不在芯片的Flash内,已略去!";
const char *const OutsideRange = "0x%1-0x%2";
const char *const OutsideMore = "等%1处"; // after the ranges named, with the count of all of them
const char *const OutsideSeparator = "、";
constexpr int NamedOutsideRanges = 3;

// Far above any target flash written as HEX text; keeps a wrong file from exhausting memory.
constexpr qint64 MaxHexFileBytes = qint64(256) << 20;
constexpr qint64 MaxPieceBytes = qint64(256) << 20;

constexpr int DataBytesPerLine = 16;
constexpr int WordBytes = 4;
constexpr char FillByte = char(0xFF);

// One data record of the file with its full address, its bytes kept in a buffer shared by all
// records.
struct Record {
    qint64 address;
    int dataOffset; // into the shared buffer
    int dataLength;

    qint64 end() const { return address + dataLength; }
};

struct ParsedHex {
    std::vector<Record> records; // data records with data, in file order
    QByteArray bytes;            // every kept record's data, one record after the other
};

// Why a file is refused, and at which line when that is known.
struct Refusal {
    const char *message;
    int line = 0;
};

// Decodes every record line of the text once and gives each data record its full address: the
// base of the extended address record in force (segment × 16 for a 02 record, the upper 16 bits
// for a 04 record, whichever came last; 0 before the first) plus the record's own address; a
// record that runs past the end of its segment gives two records. A line whose first character
// is not ":" is ignored. A record line that is not well formed, and a data or extended address
// record that fails its checksum, make the whole file unusable: either would put data at a
// wrong address or leave a hole where data belong.
std::optional<ParsedHex> parseRecords(const QByteArray &text, Refusal &refusal)
{
    ParsedHex parsed;
    parsed.bytes.reserve(text.size() / 2 + 1);
    intelhex::RecordReader reader(text);
    intelhex::Record record;
    intelhex::AddressBase base;
    intelhex::DataRun runs[2];
    while (reader.next(record)) {
        if (!record.well_formed) {
            refusal = Refusal{MalformedMessage, record.line};
            return std::nullopt;
        }
        const bool sets_base = record.baseAddress().has_value();
        if (record.type() != intelhex::DataRecord && !sets_base)
            continue;
        if (!record.checksum_ok) {
            std::printf("checksum failed! %s\n", record.bytes.toHex(' ').toUpper().constData());
            refusal = Refusal{ChecksumMessage, record.line};
            return std::nullopt;
        }
        if (base.follow(record) || record.dataSize() == 0)
            continue;
        const int count = base.place(record, runs);
        for (int r = 0; r < count; ++r)
            parsed.records.push_back(
                Record{qint64(runs[r].address), int(parsed.bytes.size()) + runs[r].offset, runs[r].length});
        parsed.bytes.append(record.data(), record.dataSize());
    }
    return parsed;
}

// Which bank holds an address: the first bank in bank order whose bytes include it.
class BankFinder
{
public:
    explicit BankFinder(const ChipGeometry &geometry) : geometry(geometry)
    {
        for (int b = 0; b < geometry.bankCount(); ++b)
            byStart.push_back(b);
        std::stable_sort(byStart.begin(), byStart.end(),
                         [&geometry](int a, int b) { return geometry.windowStart(a) < geometry.windowStart(b); });
        for (size_t i = 1; i < byStart.size(); ++i)
            overlapping = overlapping || bankEnd(byStart[i - 1]) > geometry.windowStart(byStart[i]);
    }

    // The bank holding the address, or -1.
    int bankOf(qint64 address) const
    {
        if (overlapping) {
            for (int b = 0; b < geometry.bankCount(); ++b)
                if (geometry.windowStart(b) <= address && address < bankEnd(b))
                    return b;
            return -1;
        }
        const int b = lastStartingAtOrBelow(address);
        return b >= 0 && address < bankEnd(b) ? b : -1;
    }

    // Whether a bank begins inside [from, to).
    bool bankStartsIn(qint64 from, qint64 to) const
    {
        const auto next = std::upper_bound(byStart.begin(), byStart.end(), from,
                                           [this](qint64 address, int b) { return address < geometry.windowStart(b); });
        return next != byStart.end() && geometry.windowStart(*next) < to;
    }

    qint64 bankEnd(int b) const { return geometry.windowStart(b) + geometry.bankSize(b); }

private:
    int lastStartingAtOrBelow(qint64 address) const
    {
        const auto next = std::upper_bound(byStart.begin(), byStart.end(), address,
                                           [this](qint64 a, int b) { return a < geometry.windowStart(b); });
        return next == byStart.begin() ? -1 : *std::prev(next);
    }

    const ChipGeometry &geometry;
    std::vector<int> byStart; // banks in order of their start addresses
    bool overlapping = false;
};

// A bank's piece: every record of the file that lies in the bank, in address order.
struct Piece {
    int bank = 0;
    std::vector<const Record *> records;
};

// A range of addresses, its end excluded.
using Range = std::pair<qint64, qint64>;

// The pieces of the file in bank order, one for each bank that holds data. Records outside every
// bank are left out and their address ranges are added to `outside`; a record that lies partly
// in a bank, and records that overlap, refuse the file.
std::optional<std::vector<Piece>> Hex2int(const ParsedHex &hex, const ChipGeometry &geometry, Refusal &refusal,
                                          std::vector<Range> &outside)
{
    const BankFinder banks(geometry);
    std::vector<Piece> byBank(size_t(geometry.bankCount()));
    for (const Record &r : hex.records) {
        const int b = banks.bankOf(r.address);
        if (b < 0) {
            if (banks.bankStartsIn(r.address + 1, r.end())) {
                refusal = Refusal{AddressMessage};
                return std::nullopt;
            }
            outside.emplace_back(r.address, r.end());
            continue;
        }
        if (r.end() > banks.bankEnd(b)) {
            refusal = Refusal{LengthMessage};
            return std::nullopt;
        }
        byBank[size_t(b)].records.push_back(&r);
    }

    std::vector<Piece> pieces;
    for (int b = 0; b < geometry.bankCount(); ++b) {
        Piece &piece = byBank[size_t(b)];
        if (piece.records.empty())
            continue;
        const auto byAddress = [](const Record *x, const Record *y) { return x->address < y->address; };
        if (!std::is_sorted(piece.records.begin(), piece.records.end(), byAddress))
            std::stable_sort(piece.records.begin(), piece.records.end(), byAddress);
        for (size_t i = 1; i < piece.records.size(); ++i) {
            if (piece.records[i]->address < piece.records[i - 1]->end()) {
                refusal = Refusal{OverlapMessage};
                return std::nullopt;
            }
        }
        if (piece.records.back()->end() - piece.records.front()->address > MaxPieceBytes) {
            refusal = Refusal{LengthMessage};
            return std::nullopt;
        }
        piece.bank = b;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// The ranges in address order, those that overlap or touch joined into one.
std::vector<Range> joined(std::vector<Range> ranges)
{
    std::sort(ranges.begin(), ranges.end());
    std::vector<Range> joined;
    for (const Range &range : ranges) {
        if (!joined.empty() && range.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, range.second);
        else
            joined.push_back(range);
    }
    return joined;
}

// The warning that names the left-out ranges: the first few in address order, then how many
// there are in all.
QString outsideWarning(const std::vector<Range> &outside)
{
    const std::vector<Range> ranges = joined(outside);
    QStringList named;
    for (size_t i = 0; i < ranges.size() && i < size_t(NamedOutsideRanges); ++i)
        named << QString::fromUtf8(OutsideRange)
                     .arg(QString::asprintf("%08llX", static_cast<unsigned long long>(ranges[i].first)),
                          QString::asprintf("%08llX", static_cast<unsigned long long>(ranges[i].second - 1)));
    QString text = named.join(QString::fromUtf8(OutsideSeparator));
    if (ranges.size() > size_t(NamedOutsideRanges))
        text += QString::fromUtf8(OutsideMore).arg(ranges.size());
    return QString::fromUtf8(OutsideMessage).arg(text);
}

// The bytes of a piece, gaps between its records filled with 0xFF.
QByteArray pieceData(const ParsedHex &hex, const Piece &piece)
{
    const qint64 start = piece.records.front()->address;
    QByteArray data;
    data.reserve(int(piece.records.back()->end() - start));
    for (const Record *r : piece.records) {
        data.append(int(r->address - start - data.size()), FillByte);
        data.append(hex.bytes.constData() + r->dataOffset, r->dataLength);
    }
    return data;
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

    Refusal refusal{nullptr};
    std::vector<Range> outside;
    std::optional<ParsedHex> hex = parseRecords(text, refusal);
    std::optional<std::vector<Piece>> pieces;
    if (hex)
        pieces = Hex2int(*hex, geometry, refusal, outside);
    if (!pieces) {
        error = QString::fromUtf8(refusal.message);
        if (refusal.line > 0)
            error = error.arg(refusal.line);
        return std::nullopt;
    }
    if (pieces->empty()) {
        error = QString::fromUtf8(AddressMessage);
        return std::nullopt;
    }

    TargetImage image;
    for (const Piece &piece : *pieces) {
        const qint64 start = piece.records.front()->address;
        QByteArray data = pieceData(*hex, piece);
        const int fill = (WordBytes - data.size() % WordBytes) % WordBytes;
        data.append(fill, FillByte);
        if (start - geometry.windowStart(piece.bank) + data.size() > geometry.bankSize(piece.bank)) {
            error = QString::fromUtf8(LengthMessage);
            return std::nullopt;
        }
        image.HexStartAddress.append(QString::asprintf("%08llX", static_cast<unsigned long long>(start)));
        image.bank.append(piece.bank);
        image.listlength.append(data.size());
        image.sumlistLength += data.size();
        image.ExtentstEraseBuffer += startpagefunc(start, data.size(), piece.bank, geometry);
        image.checkvalue.append(Crc32(data));
        image.hex_buf.append(data);
    }
    if (!outside.empty())
        image.warning = outsideWarning(outside);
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
    // Written under a temporary name and renamed: the file lands whole or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QByteArray bytes = hex_str.toLatin1();
    return file.write(bytes) == bytes.size() && file.commit();
}
