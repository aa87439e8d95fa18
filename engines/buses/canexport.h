#pragma once
// Captured CAN frames written out for other tools: the frame table as CSV and the line format
// of the common Linux CAN tools, "(1700000000.123456) can0 123#DEADBEEF"; and the identifier
// filter of the frame table. Each takes a 19-byte frame record as the adapter reports it.

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace canexport {

// The identifier of a record (bytes 3 to 6, little-endian).
quint32 RecordIdentifier(const quint8 *record);

// The CSV header line and one row: every column of the frame table, its headers without their
// padding blanks, fields quoted where they hold a comma or a quote; lines end in "\r\n".
QString CsvHeader();
QString CsvRow(int row_number, const quint8 *record);

// One log line, "(seconds.micros) <interface> <id>#<data>": a standard identifier in three hex
// digits, an extended one in eight, the data in upper-case hex, "R" in place of the data for a
// remote frame; ends in "\n". `time_us` is the reception time in microseconds since 1970.
QByteArray LogLine(const quint8 *record, qint64 time_us, const QByteArray &interface = "can0");

// Identifiers to show: hex identifiers and ranges ("123, 200-2FF 7FF"), separated by commas,
// semicolons or blanks, each with an optional "0x". Empty when no identifier is given.
class IdFilter
{
public:
    bool empty() const { return ranges.empty(); }
    bool matches(quint32 identifier) const;
    // The filter of a text; nothing when the text is not a list of identifiers and ranges.
    static std::optional<IdFilter> Parse(const QString &text);

private:
    std::vector<std::pair<quint32, quint32>> ranges;
};

} // namespace canexport
