/*
 * Turns bootloader frames into CAN record streams and sorts the adapter's reported records into
 * answers. AnnouncedCount picks the "?W" count from the frame's role and operation. Records cuts
 * the frame into prefixed pieces, and Write bundles both with the pacing flag. On the reading
 * side, ReportedRecord checks the 19-byte report and check_succ classes it from its direction,
 * result and length bytes. The CRC, read-data and chip-read extractors build on those two.
 */
#include "engines/bootloader/canbootframes.h"

#include "engines/bootloader/bootframes.h"

namespace canboot {

namespace {
// Record bytes of a reported record.
constexpr int Direction = 0;
// Byte 7 holds the data length n and the data start at byte 8, so eight data bytes end just before
// the result byte at 16.
constexpr int Length = 7;
constexpr int Data = 8;
constexpr int Result = 16;

constexpr quint8 DirectionSent = 0;
constexpr quint8 DirectionReceived = 1;
constexpr quint8 ResultSuccess = 0;
} // namespace

int AnnouncedCount(BootOperation operation, FrameRole role, int frameLength)
{
    switch (role) {
    case FrameRole::Start:
        return 12;
    case FrameRole::Opcode:
        switch (operation) {
        case BootOperation::ReadChip:
        case BootOperation::ReadData:
        case BootOperation::WriteData:
        case BootOperation::Go:
            return 2;
        default:
            return 13;
        }
    case FrameRole::Address:
        return 16;
    case FrameRole::Length:
        return operation == BootOperation::Verify ? 13 : 16;
    case FrameRole::Count:
        return 13;
    case FrameRole::Word:
        return 14;
    case FrameRole::Data:
        // Example: a 10-byte data frame (9 data bytes) is announced 10 + 11 × (10 / 8 + 1) = 32.
        // That is also the bytes of its two records, carrying 8 and 2 bytes.
        return frameLength + RecordOverhead * (frameLength / RecordDataBytes + 1);
    case FrameRole::Erase: {
        // The page count (2 bytes) and the check byte around the list bytes.
        const int listBytes = frameLength - 3;
        // A full chunk of 250 list bytes (a 253-byte frame) is announced 602. A shorter list, say
        // 10 bytes, is announced 11 + 10 = 21.
        return listBytes == FullEraseListBytes ? FullEraseAnnounced : RecordOverhead + listBytes;
    }
    case FrameRole::Random:
    case FrameRole::Pass:
        break;
    }
    // Frames the CAN programmer does not send: the bytes of their records.
    return frameLength + RecordOverhead * ((frameLength + RecordDataBytes - 1) / RecordDataBytes);
}

QList<QByteArray> Records(const QByteArray &prefix, const QByteArray &frame)
{
    QList<QByteArray> records;
    // mid() leaves the last piece short instead of padding it. The three zero bytes follow every
    // piece whatever its size, and an empty frame gives no records.
    for (int at = 0; at < frame.size(); at += RecordDataBytes) {
        const QByteArray piece = frame.mid(at, RecordDataBytes);
        QByteArray record = prefix;
        record.append(char(piece.size()));
        record.append(piece);
        record.append(3, '\0');
        records.append(record);
    }
    return records;
}

CanWrite Write(const QByteArray &prefix, const BootFrame &frame)
{
    // The count comes from the whole frame's size before splitting. Only data frames are paced.
    return CanWrite{AnnouncedCount(frame.operation, frame.role, int(frame.bytes.size())), Records(prefix, frame.bytes),
                    frame.role == FrameRole::Data};
}

std::optional<QByteArray> ReportedRecord(const Report &report)
{
    // Both the report's count and the data actually read must be 19. This keeps every fixed index
    // used below, up to byte 16, inside the record.
    if (report.isOverTime() || report.dataCount() != ReportedRecordSize)
        return std::nullopt;
    const QByteArray record = report.data();
    if (record.size() != ReportedRecordSize)
        return std::nullopt;
    return record;
}

Answer check_succ(const Report &report)
{
    const std::optional<QByteArray> record = ReportedRecord(report);
    // A failed result byte makes any record a NACK, an echo included.
    if (!record || quint8(record->at(Result)) != ResultSuccess)
        return Answer::Nack;
    const quint8 direction = quint8(record->at(Direction));
    const int length = quint8(record->at(Length));
    // Echoes are sorted out before the length is looked at, so an echo of any length is Echo.
    if (direction == DirectionSent)
        return Answer::Echo;
    if (direction != DirectionReceived)
        return Answer::Nack;
    // On CAN the one-byte answer must be the default ACK 0x79. A single other byte, or a length of
    // 0, is a NACK.
    if (length == 1 && quint8(record->at(Data)) == BootAnswer::DefaultAck)
        return Answer::Ack;
    return length > 1 ? Answer::AckWithData : Answer::Nack;
}

std::optional<QByteArray> CrcAnswer(const Report &report)
{
    if (check_succ(report) != Answer::AckWithData)
        return std::nullopt;
    // ReportedRecord has already given a record here, because check_succ only returns AckWithData
    // after it did.
    const QByteArray record = *ReportedRecord(report);
    // Only exactly 4 data bytes make a CRC answer; a record of length 5, for example, gives
    // nothing.
    if (quint8(record[Length]) != CrcAnswerBytes)
        return std::nullopt;
    return record.mid(Data, CrcAnswerBytes);
}

std::optional<QByteArray> ReadDataAnswer(const Report &report)
{
    if (check_succ(report) != Answer::AckWithData)
        return std::nullopt;
    // Record bytes 8 to 11 are taken for any length above 1.
    return ReportedRecord(report)->mid(Data, 4);
}

std::optional<QByteArray> ReadRecordData(const Report &report)
{
    const std::optional<QByteArray> record = ReportedRecord(report);
    // Unlike check_succ, this does not single out a lone 0x79. Any received, successful record
    // yields its bytes, so the caller must drop echoes and acknowledgements itself.
    if (!record || quint8(record->at(Direction)) != DirectionReceived || quint8(record->at(Result)) != ResultSuccess)
        return std::nullopt;
    const int length = quint8(record->at(Length));
    // A length above 8 would run into the result byte, so it is refused. A length of 0 yields an
    // empty array.
    if (length > RecordDataBytes)
        return std::nullopt;
    return record->mid(Data, length);
}

} // namespace canboot
