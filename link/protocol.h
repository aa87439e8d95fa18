#pragma once
// The command report and the small shared helpers of the adapter's command language.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace protocol {

constexpr int ReportSize = 65; // report id 0, then 64 bytes
constexpr int ChunkSize = 48;  // data bytes of one "?D" chunk

// The 65-byte command report: report id 0, the command line, the data, zero fill.
// Empty when the line and the data together do not fit into 64 bytes.
QByteArray CommandReport(const QByteArray &line, const QByteArray &data = {});

// The version request, answered "!V …" at any time; its answer is the only reply of its kind,
// so it also marks where the replies to every earlier command have all come.
constexpr const char *VersionLine = "?V \r\n";

// The reply prefix a command line expects: its first two characters with "?" made "!".
QByteArray ExpectedPrefix(const QByteArray &line);

// Counts inside command lines: lower-case hexadecimal, no prefix, no leading zeros.
QByteArray HexCount(qint64 count);

// The request lines of a bus transfer: "?W 0 n" announces n bytes to write, "?WR 0 0 n r" n bytes
// to write and then r to read, "?R 0 n" reads n bytes.
QByteArray WriteLine(qint64 count);
QByteArray WriteReadLine(qint64 count, qint64 read);
QByteArray ReadLine(qint64 count);

// One data chunk "?D 0 %s \r\n" with its bytes and their check byte (at most 48 bytes).
QByteArray ChunkLine(int count);
QByteArray ChunkData(const QByteArray &bytes);
// A payload cut into chunks of 48 bytes, the last one shorter; none for no bytes.
QList<QByteArray> Chunks(const QByteArray &payload);

} // namespace protocol

// The message of the first error keyword in the text, or the empty text.
QString CheckCommand(const QByteArray &text);
inline QString CheckCommand(const QString &text)
{
    return CheckCommand(text.toLatin1());
}

// Sum of the byte values modulo 256.
quint8 getChecksum(const QByteArray &bytes);

// Hex digits of either case, blanks, CR and LF only; the empty text is accepted.
bool IsRightHex(const QString &text);

// Pairs of hex digits into characters of those codes; an odd last digit stands alone.
QString HexStr2Str(const QString &text);

// Hexadecimal texts ("C4", "3B") into their values; a text that is not hex gives -1.
QList<int> HexList2IntList(const QStringList &list);
