#pragma once
// The CAN controller's side of the command language: the open and close lines with their bit
// timing, the frame header and frame records the host writes, the records the adapter reports,
// and the two model tables (test modes, bit-rate presets per controller clock).

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace canprotocol {

// Timing fields of the controller: BS1 0..15, BS2 0..7, SJW, BRP 0..1023.
struct BitTiming {
    int bs1 = 0;
    int bs2 = 0;
    int sjw = 1;
    int brp = 0;
};

// One choice of "工作模式:" with the loopback and silent keywords it sends.
struct CanMode {
    const char *text;
    const char *lbkm;
    const char *silm;
};
extern const std::array<CanMode, 4> canModes;

// One bit-rate preset: the labelled rate in kbit/s and BS1 / BS2 / BRP (SJW is always 1).
struct CanPreset {
    int rate;
    int bs1;
    int bs2;
    int brp;
};
using PresetTable = std::array<CanPreset, 19>;
// The presets in the order of the rate choice, for the 42000 kHz and the 72000 kHz clock.
extern const PresetTable baudlistsum1;
extern const PresetTable baudlistsum2;
// The rate choice's text for a preset ("1000Kpbs") and the custom choice after the presets.
QString PresetText(const CanPreset &preset);
extern const char *const CustomText;

// Bit rate in kbit/s and sample point in percent for a clock in kHz.
double BitRate(int clock_khz, int bs1, int bs2, int brp);
double SamplePoint(int bs1, int bs2);
// The fastest bit rate a CAN bus runs at, in kbit/s; a timing above it is refused.
constexpr int MaxBitRate = 1000;

// "E41001": BS1, BS2, SJW one upper-case hex digit each, BRP three.
QByteArray BaudField(const BitTiming &timing);
QByteArray OpenLine(const CanMode &mode, const BitTiming &timing);
QByteArray CloseLine();

// The identifier typed in hex for a frame type (0 standard: 0 to 7FF, 1 extended: 0 to
// 1FFFFFFF); nothing for anything else.
std::optional<quint32> FrameIdentifier(const QString &hex, int type);
// The notice for an identifier out of its frame type's range.
QString IdentifierRangeText(int type);

// The 7-byte frame header: 0, format (0 data, 1 remote), type (0 standard, 1 extended),
// the identifier as a little-endian 32-bit value.
QByteArray FrameHeader(int format, int type, quint32 identifier);

// The frame records of a send: the data cut into frames of 8 bytes (the last one holding the
// rest), each record the header, the count, the bytes and three zero bytes (11 + count bytes).
std::vector<QByteArray> FrameRecords(const QByteArray &header, const QByteArray &data);
// The total the "?W" line announces for that data: 11 per frame plus the data bytes.
int RecordsTotal(int data_count);

// A frame record as the adapter reports it: 19 bytes.
constexpr int ReportedRecordSize = 19;

// The columns of the frame table, in header order.
enum Column { RowNumber, Direction, FrameType, FrameFormat, Identifier, Length, Data, Status, Time, ColumnCount };
extern const std::array<const char *, ColumnCount> columnHeaders;

// The text of one cell (any column but the row number) for a reported 19-byte record.
QString RecordCell(const quint8 *record, int column);

} // namespace canprotocol
