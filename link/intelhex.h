#pragma once
// Intel HEX records as both of the program's HEX readers see them: the adapter's firmware file
// and the bootloader programmers' target file. Only the decoding lives here; which records a
// reader takes, what it fills between them, what it refuses and what it tells the user stay
// with each reader.
//
// A record line is ":" followed by hex digit pairs (either case): the byte count, the address
// (high byte first), the record type, the data bytes and the record checksum.

#include <QByteArray>

#include <optional>

namespace intelhex {

enum RecordType : quint8 {
    DataRecord = 0x00,
    EndOfFileRecord = 0x01,
    ExtendedSegmentAddressRecord = 0x02, // its two data bytes are a segment; the base is segment × 16
    ExtendedLinearAddressRecord = 0x04,  // its two data bytes are the upper 16 bits of the address
};

// The count, the two address bytes and the type before the data, the checksum after it.
constexpr int BytesAroundData = 5;

// The sum of the bytes modulo 256.
quint8 ByteSum(const char *bytes, int count);
// The record checksum: the two's complement of the bytes' sum, (256 - sum mod 256) mod 256,
// which brings the sum of a whole record to zero. Every record ends with the record checksum
// of its count, address, type and data.
quint8 RecordChecksum(const char *bytes, int count);
quint8 RecordChecksum(const QByteArray &bytes);

// One record line of a text, decoded.
struct Record {
    int line = 0;               // 1-based number of its line in the text
    const char *text = nullptr; // the line from its ":", without the line end; points into the text
    int text_size = 0;
    // The bytes of the digit pairs after the ":"; empty when the line holds an odd number of
    // digits, a character that is not a hex digit, or more digits than the longest record has.
    QByteArray bytes;
    // The bytes make a record: at least the five around the data, a count that matches the
    // data, and an extended segment or linear address of exactly two data bytes.
    bool well_formed = false;
    // Well formed, and its last byte is the record checksum of the bytes before it.
    bool checksum_ok = false;

    // These read a well-formed record only.
    quint8 type() const { return quint8(bytes[3]); }
    quint16 address() const { return quint16(quint8(bytes[1]) << 8 | quint8(bytes[2])); }
    int dataSize() const { return bytes.size() - BytesAroundData; }
    const char *data() const { return bytes.constData() + 4; }
    // The address base that an extended address record sets for the data records after it,
    // until the next such record: segment × 16 for a 02 record, the upper 16 bits for a 04
    // record; none for every other record. A data record lies at this base plus its address.
    std::optional<quint32> baseAddress() const;

    QByteArray lineText() const { return QByteArray(text, text_size); }
};

// The place of data bytes: `length` bytes from `offset` in a data record's data, at `address`.
struct DataRun {
    quint64 address = 0;
    int offset = 0;
    int length = 0;
};

// Where the data records of a text lie, following its extended address records: a data record
// lies at the base of the last one seen (0 before the first) plus its own address. Under a
// segment base (a 02 record) the address stays inside the segment's 64 KiB: a record that runs
// past the segment's end goes on at the segment's start. Under a linear base (04) it does not.
class AddressBase
{
public:
    // Takes the base of an extended address record; false (and nothing changed) for any other.
    bool follow(const Record &record);
    // The runs of a data record's bytes, in record order: one, or two when it wraps in its
    // segment. Returns how many it filled.
    int place(const Record &record, DataRun (&runs)[2]) const;

private:
    quint32 base = 0;
    bool segmented = false;
};

// The record lines of a text, one after the other. Lines end at "\n"; blanks at the end of a
// line ("\r", " ", "\t") are not part of its record. A line whose first character is not ":"
// is passed over; it still counts for the line numbers.
class RecordReader
{
public:
    // The text must outlive the reader and the records it fills.
    explicit RecordReader(const QByteArray &text);

    // Decodes the next record line into `record`; false when no record line is left.
    bool next(Record &record);

private:
    const char *at;
    const char *end;
    int line = 0;
};

} // namespace intelhex
