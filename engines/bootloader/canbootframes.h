#pragma once
// How the CAN bootloader programmer carries bootloader frames on the bus: each frame is cut into
// CAN frame records of at most 8 bytes behind the frame header, announced to the adapter with a
// count that depends on what the frame is; the adapter reports every record it sends (the echo)
// and every frame it receives, and the target's answers are classified from those reports.

#include "link/report.h"
#include "engines/bootloader/boottransport.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace canboot {

constexpr int RecordDataBytes = 8;     // data bytes of one CAN frame
constexpr int RecordOverhead = 11;     // header, data length and three zero bytes around them
constexpr int ReportedRecordSize = 19; // a frame record as the adapter reports it
constexpr int FullEraseListBytes = 250;
constexpr int FullEraseAnnounced = 602;
constexpr int CrcAnswerBytes = 4;

// The count the "?W" line announces for a frame of `frameLength` bytes: it follows what the
// frame is in its operation, and it is what the adapter expects, not always the bytes of the
// records that follow (an erase frame of a full chunk is announced 602 and takes 605).
int AnnouncedCount(BootOperation operation, FrameRole role, int frameLength);

// The frame cut into records: the header, the data length n, n bytes, three zero bytes; 8 bytes
// to a record and the rest in the last. A frame whose length is a multiple of 8 ends with a full
// record, never an empty one.
QList<QByteArray> Records(const QByteArray &prefix, const QByteArray &frame);

// One bootloader frame as it goes on CAN.
struct CanWrite {
    int announced = 0;
    QList<QByteArray> records;
    // Data frames go record by record, each after the echo of the one before; the records of
    // any other frame go at once.
    bool paced = false;
};
CanWrite Write(const QByteArray &prefix, const BootFrame &frame);

// How a reported record answers the step waiting for it.
enum class Answer {
    Ack,         // received: one data byte 0x79
    AckWithData, // received: more than one data byte
    Echo,        // the adapter's report of a record it has sent
    Nack,        // anything else, a garbled or failed report included
};

// The 19 bytes of a reported record; nothing when the report's count is not 19 or cannot be
// read.
std::optional<QByteArray> ReportedRecord(const Report &report);
Answer check_succ(const Report &report);

// The CRC-32 a CRC check answers, as its 4 bytes (the first the least significant): an ACK
// with exactly 4 data bytes; nothing for any other record.
std::optional<QByteArray> CrcAnswer(const Report &report);
// The word read data answers, as its 4 bytes (the first the least significant): data bytes 1
// to 4 of an ACK with data; nothing for any other record.
std::optional<QByteArray> ReadDataAnswer(const Report &report);
// The bytes a record carries for a chip read: only a received, successful record with at most
// 8 data bytes carries any; nothing for an echo, a failed or garbled record.
std::optional<QByteArray> ReadRecordData(const Report &report);

} // namespace canboot
