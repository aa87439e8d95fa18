/*
 * Turns 19-byte frame records into CSV rows and CAN log lines, and parses the frame table's
 * identifier filter. CSV rows follow canprotocol's column order, taking their cells from
 * RecordCell. The log line reads the record bytes directly.
 */
#include "engines/buses/canexport.h"

#include "engines/buses/canprotocol.h"

#include <QRegularExpression>
#include <QStringList>

namespace canexport {

namespace {
// Trimming drops the header padding blanks; a field with a comma or a quote is wrapped in quotes
// with inner quotes doubled, so a"b becomes "a""b".
QString CsvField(QString text)
{
    text = text.trimmed();
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

// More than eight digits cannot fit 32 bits and are refused before toUInt; "0x" alone leaves an
// empty text, also refused.
std::optional<quint32> HexNumber(QString text)
{
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text.remove(0, 2);
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    bool ok = false;
    const quint32 value = text.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return value;
}
} // namespace

quint32 RecordIdentifier(const quint8 *r)
{
    return quint32(r[3]) | quint32(r[4]) << 8 | quint32(r[5]) << 16 | quint32(r[6]) << 24;
}

QString CsvHeader()
{
    QStringList fields;
    for (const char *header : canprotocol::columnHeaders)
        fields << CsvField(QString::fromUtf8(header));
    return fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QString CsvRow(int row_number, const quint8 *record)
{
    QStringList fields{QString::number(row_number)};
    for (int column = canprotocol::RowNumber + 1; column < canprotocol::ColumnCount; ++column)
        fields << CsvField(canprotocol::RecordCell(record, column));
    return fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QByteArray LogLine(const quint8 *r, qint64 time_us, const QByteArray &interface)
{
    const bool remote = r[1] != 0;
    const bool extended = r[2] != 0;
    // The time splits into whole seconds and a six-digit fraction: 1500000 µs gives "(1.500000)".
    QByteArray line = '(' + QByteArray::number(time_us / 1000000) + '.' +
                      QByteArray::number(time_us % 1000000).rightJustified(6, '0') + ") " + interface + ' ';
    // Masking to 11 or 29 bits keeps bits above the frame type's width out of the line.
    const quint32 id = RecordIdentifier(r) & (extended ? 0x1FFFFFFFu : 0x7FFu);
    line += QByteArray::number(id, 16).toUpper().rightJustified(extended ? 8 : 3, '0') + '#';
    if (remote)
        line += 'R';
    else
        line += QByteArray(reinterpret_cast<const char *>(r + 8), qMin(int(r[7]), 8)).toHex().toUpper();
    return line + '\n';
}

bool IdFilter::matches(quint32 identifier) const
{
    for (const auto &[low, high] : ranges) {
        if (identifier >= low && identifier <= high)
            return true;
    }
    // An empty filter matches every identifier; a non-empty one only those inside a range, bounds
    // included.
    return ranges.empty();
}

std::optional<IdFilter> IdFilter::Parse(const QString &text)
{
    IdFilter filter;
    static const QRegularExpression dash(QStringLiteral("\\s*-\\s*"));
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    // Blanks around dashes go first, so "200 - 2FF" stays one item instead of splitting at its
    // blanks.
    for (const QString &item : QString(text).replace(dash, QStringLiteral("-")).split(separators, Qt::SkipEmptyParts)) {
        const QStringList bounds = item.split(QLatin1Char('-'));
        if (bounds.size() > 2)
            return std::nullopt;
        // A lone identifier has one bound, so first and last are the same and it becomes the range
        // [id, id].
        const std::optional<quint32> low = HexNumber(bounds.first());
        const std::optional<quint32> high = HexNumber(bounds.last());
        if (!low || !high || *low > *high)
            return std::nullopt;
        filter.ranges.emplace_back(*low, *high);
    }
    return filter;
}

} // namespace canexport
