/*
 * Holds the CAN model tables, builds the command lines and frame records the adapter takes, and
 * turns the 19-byte records it reports into table cells. Open lines carry the mode's loopback and
 * silent keywords and the timing packed by BaudField; sent data is cut by FrameRecords into 8-byte
 * frames, whose byte total RecordsTotal gives.
 */
#include "engines/buses/canprotocol.h"

namespace canprotocol {

const std::array<CanMode, 4> canModes{{
    {"正常模式", "DIS", "DIS"},
    {"环回模式", "EN", "DIS"},
    {"静默模式", "DIS", "EN"},
    {"环回静默", "EN", "EN"},
}};

// Every preset gives its labelled rate within 1 % (exactly where a combination does).
const PresetTable baudlistsum1{{
    {1000, 14, 4, 1}, {800, 1, 0, 12},  {700, 14, 3, 2},  {600, 6, 1, 6},  {500, 10, 1, 5},
    {400, 5, 0, 12},  {300, 10, 1, 9},  {200, 12, 1, 12}, {100, 5, 0, 51}, {90, 12, 1, 28},
    {80, 5, 0, 64},   {75, 12, 1, 34},  {60, 5, 0, 86},   {50, 12, 1, 51}, {40, 12, 1, 64},
    {30, 10, 1, 99},  {20, 11, 1, 139}, {10, 11, 1, 279}, {5, 12, 1, 524},
}};

// Traced through BitRate: 72000 kHz with BS1 7, BS2 2, BRP 5 gives 72000 / (6 × 12) = 1000 kbit/s.
const PresetTable baudlistsum2{{
    {1000, 7, 2, 5},  {800, 6, 1, 8},   {700, 12, 2, 5}, // no combination gives 700 exactly: 705.9 kbit/s
    {600, 6, 1, 11},  {500, 12, 1, 8},  {400, 14, 1, 9},  {300, 12, 1, 14}, {200, 14, 1, 19}, {100, 12, 1, 44},
    {90, 12, 1, 49},  {80, 11, 1, 59},  {75, 12, 1, 59},  {60, 12, 1, 74},  {50, 12, 1, 89},  {40, 11, 1, 119},
    {30, 12, 1, 149}, {20, 12, 1, 224}, {10, 12, 1, 449}, {5, 12, 1, 899},
}};

const char *const CustomText = "自定义";

QString PresetText(const CanPreset &preset)
{
    return QString::number(preset.rate) + QStringLiteral("Kpbs");
}

// The fields count from zero: a bit spans 3 + bs1 + bs2 quanta of brp + 1 clock cycles each, so
// 42000 kHz with 14, 4, 1 gives 42000 / (2 × 21) = 1000.
double BitRate(int clock_khz, int bs1, int bs2, int brp)
{
    return double(clock_khz) / ((brp + 1) * (3 + bs1 + bs2));
}

double SamplePoint(int bs1, int bs2)
{
    // Sampling falls after 2 + bs1 of the bit's quanta: BS1 14, BS2 4 gives 16 of 21, about 76.2
    // %.
    return (2 + bs1) * 100.0 / (3 + bs1 + bs2);
}

QByteArray BaudField(const BitTiming &t)
{
    // Only BRP is padded, to three digits; BS1 14, BS2 4, SJW 1, BRP 1 gives "e41001", which
    // OpenLine upper-cases.
    return QByteArray::number(t.bs1, 16) + QByteArray::number(t.bs2, 16) + QByteArray::number(t.sjw, 16) +
           QByteArray::number(t.brp, 16).rightJustified(3, '0');
}

QByteArray OpenLine(const CanMode &mode, const BitTiming &timing)
{
    return QByteArray("?M CAN_NORMAL LBKM") + mode.lbkm + " SILM" + mode.silm + " BAUD" + BaudField(timing).toUpper() +
           " \r\n";
}

QByteArray CloseLine()
{
    return "?M CAN_NORMAL CLOSE \r\n";
}

std::optional<quint32> FrameIdentifier(const QString &hex, int type)
{
    bool ok = false;
    const quint32 id = hex.trimmed().toUInt(&ok, 16);
    // Any type other than 0 takes the 29-bit limit.
    if (!ok || id > (type == 0 ? 0x7FFu : 0x1FFFFFFFu))
        return std::nullopt;
    return id;
}

QString IdentifierRangeText(int type)
{
    return type == 0 ? QStringLiteral("标准帧的帧ID范围为0~7FF!") : QStringLiteral("扩展帧的帧ID范围为0~1FFFFFFF!");
}

QByteArray FrameHeader(int format, int type, quint32 identifier)
{
    QByteArray header(7, '\0');
    header[1] = char(format);
    header[2] = char(type);
    for (int i = 0; i < 4; ++i)
        header[3 + i] = char((identifier >> (8 * i)) & 0xFF);
    return header;
}

std::vector<QByteArray> FrameRecords(const QByteArray &header, const QByteArray &data)
{
    std::vector<QByteArray> records;
    // Rounding up reserves one record per started 8 bytes; empty data gives no records.
    records.reserve(size_t(data.size() + 7) / 8);
    for (int at = 0; at < data.size(); at += 8) {
        const QByteArray bytes = data.mid(at, 8);
        records.push_back(header + char(bytes.size()) + bytes + QByteArray(3, '\0'));
    }
    return records;
}

int RecordsTotal(int data_count)
{
    // Each frame adds 11 bytes of header, count and padding: 20 data bytes make 3 frames, so 33 +
    // 20 = 53.
    return 11 * ((data_count + 7) / 8) + data_count;
}

const std::array<const char *, ColumnCount> columnHeaders{{
    "行号",
    " 传输方向 ",
    "  帧类型  ",
    "  帧格式  ",
    "        帧ID        ",
    "数据长度",
    "         报文信息(Hex)         ",
    "  传输状态  ",
    "采样时间",
}};

QString RecordCell(const quint8 *r, int column)
{
    const bool remote = r[1] != 0;
    switch (column) {
    case Direction:
        return r[0] == 0 ? QStringLiteral("发送") : QStringLiteral("接收");
    case FrameType:
        return r[2] == 0 ? QStringLiteral("标准帧") : QStringLiteral("扩展帧");
    case FrameFormat:
        return remote ? QStringLiteral("远程帧") : QStringLiteral("数据帧");
    case Identifier: {
        const quint32 id = quint32(r[3]) | quint32(r[4]) << 8 | quint32(r[5]) << 16 | quint32(r[6]) << 24;
        return QStringLiteral("0x") + QString::number(id, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    }
    case Length:
        // A remote frame carries no data, so its length shows as 0 whatever byte 7 holds.
        return remote ? QStringLiteral("0") : QString::number(r[7]);
    case Data: {
        if (remote)
            return {};
        QString text;
        // Capping at 8 keeps a larger count byte from reading past the data bytes 8 to 15.
        const int n = qMin(int(r[7]), 8);
        text.reserve(3 * n);
        for (int i = 0; i < n; ++i)
            text += QLatin1Char(' ') + QString::number(r[8 + i], 16).toUpper().rightJustified(2, QLatin1Char('0'));
        return text;
    }
    case Status:
        return r[16] == 0 ? QStringLiteral("成功") : QStringLiteral("失败");
    case Time:
        // Bytes 17 and 18 form a little-endian 16-bit time.
        return QString::number(quint16(r[17] | r[18] << 8));
    default:
        return {};
    }
}

} // namespace canprotocol
