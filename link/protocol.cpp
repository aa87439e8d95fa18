/*
 * Builds the adapter's command reports and request lines, cuts payloads into chunks with one check
 * byte each, and turns reply text and hex text into messages and values. None of these functions
 * keeps state; the 65-byte report layout and the line formats are what they share with the
 * adapter.
 */
#include "link/protocol.h"

#include <array>

namespace protocol {

QByteArray CommandReport(const QByteArray &line, const QByteArray &data)
{
    // Byte 0 is the report id, so the line and the data share the 64 bytes after it. A 10-byte
    // line, for example, leaves room for 54 data bytes.
    if (line.size() + data.size() > ReportSize - 1)
        return {};
    QByteArray report(ReportSize, '\0');
    // The line starts at byte 1 and the data follows it directly; the zero fill from the
    // constructor stays after both.
    report.replace(1, line.size(), line);
    report.replace(1 + line.size(), data.size(), data);
    return report;
}

QByteArray ExpectedPrefix(const QByteArray &line)
{
    QByteArray prefix = line.left(2);
    // "?W 0 5 \r\n" gives "!W", while a line that does not start with "?" keeps its first two
    // characters as they are.
    if (prefix.startsWith('?'))
        prefix[0] = '!';
    return prefix;
}

QByteArray HexCount(qint64 count)
{
    return QByteArray::number(count, 16);
}

QByteArray WriteLine(qint64 count)
{
    return "?W 0 " + HexCount(count) + " \r\n";
}

QByteArray WriteReadLine(qint64 count, qint64 read)
{
    return "?WR 0 0 " + HexCount(count) + ' ' + HexCount(read) + " \r\n";
}

QByteArray ReadLine(qint64 count)
{
    return "?R 0 " + HexCount(count) + " \r\n";
}

QByteArray ChunkLine(int count)
{
    return "?D 0 " + HexCount(count) + " \r\n";
}

QByteArray ChunkData(const QByteArray &bytes)
{
    // The check byte is the plain byte sum modulo 256 (getChecksum), not the two's complement that
    // Intel HEX records use.
    return bytes + char(getChecksum(bytes));
}

QList<QByteArray> Chunks(const QByteArray &payload)
{
    QList<QByteArray> chunks;
    // The count is rounded up: 100 bytes give three chunks of 48, 48 and 4.
    chunks.reserve((payload.size() + ChunkSize - 1) / ChunkSize);
    for (int at = 0; at < payload.size(); at += ChunkSize)
        chunks.append(payload.mid(at, ChunkSize));
    return chunks;
}

} // namespace protocol

namespace {
struct ErrorKeyword {
    const char *keyword;
    const char *message;
};
// Order matters: "SLAVE_BUSY" must be found before "BUSY".
const std::array<ErrorKeyword, 10> errorKeywords{{
    {"CMD_INVALID", "无效的命令"},
    {"PARAM_ERROR", "参数错误"},
    {"COUNT_ERROR", "字节数错误"},
    {"ADDR_ERROR", "地址错误"},
    {"SLAVE_BUSY", "从机忙"},
    {"SLAVE_NACK", "从机无应答"},
    {"BUSY", "硬件忙"},
    {"CONFIG_FAIL", "配置失败"},
    {"CHECK_ERROR", "数据校验失败"},
    {"PROG_FAILED", "编程失败"},
}};
} // namespace

QString CheckCommand(const QByteArray &text)
{
    // The first match in table order wins, so a text holding "SLAVE_BUSY" gives the slave message
    // even though it also contains "BUSY".
    for (const ErrorKeyword &k : errorKeywords) {
        if (text.contains(k.keyword))
            return QString::fromUtf8(k.message);
    }
    return {};
}

quint8 getChecksum(const QByteArray &bytes)
{
    unsigned sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    // Only the low byte of the sum is kept: 0xFF + 0x02 = 0x101 gives 0x01.
    return quint8(sum);
}

bool IsRightHex(const QString &text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex && u != ' ' && u != '\r' && u != '\n')
            return false;
    }
    return true;
}

QString HexStr2Str(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        if (!c.isSpace())
            digits.append(c);
    }
    QString out;
    out.reserve((digits.size() + 1) / 2);
    // The digits are taken in steps of two: "41 4" becomes "414", giving 'A' and then the lone "4"
    // as code 4.
    for (int i = 0; i < digits.size(); i += 2)
        out.append(QChar(digits.mid(i, 2).toUShort(nullptr, 16)));
    return out;
}

QList<int> HexList2IntList(const QStringList &list)
{
    QList<int> values;
    values.reserve(list.size());
    for (const QString &s : list) {
        bool ok = false;
        const int v = s.trimmed().toInt(&ok, 16);
        // A failed parse becomes -1, so the result keeps exactly one entry per input text.
        values.append(ok ? v : -1);
    }
    return values;
}
