/*
 * Splits HEX text into records without copying lines, decodes each record's digit pairs into
 * bytes, and checks shape and checksum. It also tracks the extended address base so that data
 * lands at full addresses. RecordReader::next fills one reused Record per line that begins with
 * ':'. AddressBase::follow takes in address records, and place splits a data record into one or
 * two DataRuns. Records go through follow and then place in file order, so that each data record
 * uses the latest base.
 */
#include "link/intelhex.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace intelhex {

namespace {

// The most bytes a well-formed record holds: 255 data bytes and the five around them.
constexpr int MaxRecordBytes = 255 + BytesAroundData;

constexpr std::array<qint8, 256> makeHexDigits()
{
    std::array<qint8, 256> digits{};
    for (int c = 0; c < 256; ++c)
        digits[c] = -1;
    for (int c = '0'; c <= '9'; ++c)
        digits[c] = qint8(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        digits[c] = qint8(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        digits[c] = qint8(c - 'a' + 10);
    return digits;
}
// Every character that is not a hex digit maps to -1, so one lookup both checks and converts.
constexpr std::array<qint8, 256> HexDigits = makeHexDigits();

bool isBlank(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

// Decodes pairs of hex digits (either case) into out; false at the first character that is not
// a hex digit.
bool char2hex(const char *digits, int pairs, char *out)
{
    for (int i = 0; i < pairs; ++i) {
        const int high = HexDigits[quint8(digits[2 * i])];
        const int low = HexDigits[quint8(digits[2 * i + 1])];
        if (high < 0 || low < 0)
            return false;
        out[i] = char((high << 4) | low);
    }
    return true;
}

bool wellFormed(const QByteArray &record)
{
    // Byte 0 is the data length, and the record must be exactly that plus BytesAroundData bytes
    // long.
    if (record.size() < BytesAroundData || quint8(record[0]) != record.size() - BytesAroundData)
        return false;
    const quint8 type = quint8(record[3]);
    const bool address_record = type == ExtendedSegmentAddressRecord || type == ExtendedLinearAddressRecord;
    // Address records must carry exactly two data bytes, the ones baseAddress reads at offsets 4
    // and 5.
    return !address_record || record.size() == BytesAroundData + 2;
}

// 0 when the record's last byte is the record checksum of the bytes before it, 1 otherwise.
int checksum(const QByteArray &record)
{
    return RecordChecksum(record.constData(), record.size() - 1) == quint8(record.back()) ? 0 : 1;
}

} // namespace

quint8 ByteSum(const char *bytes, int count)
{
    quint8 sum = 0;
    for (int i = 0; i < count; ++i)
        sum += quint8(bytes[i]);
    return sum;
}

quint8 RecordChecksum(const char *bytes, int count)
{
    // This is the two's complement of the sum, so all bytes including the checksum add to 0 mod
    // 256: a sum of 0x3C gives 0xC4.
    return quint8(-ByteSum(bytes, count));
}

quint8 RecordChecksum(const QByteArray &bytes)
{
    return RecordChecksum(bytes.constData(), bytes.size());
}

std::optional<quint32> Record::baseAddress() const
{
    const auto value = [this] { return quint32(quint8(bytes[4]) << 8 | quint8(bytes[5])); };
    switch (type()) {
    case ExtendedSegmentAddressRecord:
        // 0x1234 gives 0x12340 as a segment base and 0x12340000 as a linear base.
        return value() << 4;
    case ExtendedLinearAddressRecord:
        return value() << 16;
    default:
        return std::nullopt;
    }
}

bool AddressBase::follow(const Record &record)
{
    const std::optional<quint32> set = record.baseAddress();
    if (!set)
        return false;
    base = *set;
    segmented = record.type() == ExtendedSegmentAddressRecord;
    return true;
}

int AddressBase::place(const Record &record, DataRun (&runs)[2]) const
{
    constexpr int SegmentBytes = 0x10000;
    const int length = record.dataSize();
    // Under a segment base, data that runs past the segment's 64 KiB wraps to its start: 32 bytes
    // at 0xFFF0 give 16 at base + 0xFFF0 and 16 at base.
    const int inSegment = segmented ? std::min(length, SegmentBytes - record.address()) : length;
    runs[0] = DataRun{quint64(base) + record.address(), 0, inSegment};
    if (inSegment == length)
        return 1;
    runs[1] = DataRun{quint64(base), inSegment, length - inSegment};
    return 2;
}

RecordReader::RecordReader(const QByteArray &text) : at(text.constData()), end(text.constData() + text.size()) {}

bool RecordReader::next(Record &record)
{
    while (at < end) {
        const char *const begin = at;
        const char *const newline = static_cast<const char *>(std::memchr(begin, '\n', size_t(end - begin)));
        const char *last = newline ? newline : end;
        at = newline ? newline + 1 : end;
        ++line;
        // Lines that do not begin with ':' are skipped but still counted, so record.line matches
        // the file's line numbers.
        if (*begin != ':')
            continue;
        // Trailing CR, LF, spaces and tabs are trimmed, but never the ':' itself.
        while (last > begin + 1 && isBlank(last[-1]))
            --last;

        record.line = line;
        // text points into the reader's source, so it is valid only while that byte array lives.
        record.text = begin;
        record.text_size = int(last - begin);
        const int digits = record.text_size - 1;
        // Reserved once, so that records of every length reuse one buffer.
        if (record.bytes.capacity() < MaxRecordBytes)
            record.bytes.reserve(MaxRecordBytes);
        // A line longer than the longest record is no record, and is not decoded.
        const bool decodable = digits % 2 == 0 && digits / 2 <= MaxRecordBytes;
        record.bytes.resize(decodable ? digits / 2 : 0);
        // A non-hex character empties the bytes, so wellFormed and checksum_ok both come out
        // false.
        if (decodable && !char2hex(begin + 1, digits / 2, record.bytes.data()))
            record.bytes.resize(0);
        record.well_formed = wellFormed(record.bytes);
        // The checksum is computed only for a well-formed record, which guarantees that
        // record.back() exists.
        record.checksum_ok = record.well_formed && checksum(record.bytes) == 0;
        return true;
    }
    return false;
}

} // namespace intelhex
