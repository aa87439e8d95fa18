/*
 * Parses adapter reports. The text views skip the leading report id byte. In a data report, the
 * hex byte count after the second space sets how many bytes after the first CR LF are returned.
 */
#include "link/report.h"

#include "link/protocol.h"

#include <cstring>

Report Report::overTime()
{
    Report r;
    r.over_time = true;
    return r;
}

QByteArray Report::textBytes() const
{
    return raw.mid(1, protocol::ReportSize - 1);
}

bool Report::startsWith(const char *prefix) const
{
    const int n = int(std::strlen(prefix));
    // Compares from byte 1, after the report id; a report shorter than the prefix never matches.
    return raw.size() >= 1 + n && std::memcmp(raw.constData() + 1, prefix, size_t(n)) == 0;
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static bool isBlankOrEnd(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\0';
}

int Report::dataCount() const
{
    if (over_time)
        return -1;
    const QByteArray text = textBytes();
    const int first = text.indexOf(' ');
    const int second = first < 0 ? -1 : text.indexOf(' ', first + 1);
    // For example, "?D 0 1F\r\n" has its second space at 4, and '1','F' give 31. In "?D 0 7\r\n"
    // the CR ends the count, which gives 7.
    if (second < 0 || second + 1 >= text.size())
        return -1;
    const int high = hexValue(text.at(second + 1));
    if (high < 0)
        return -1;
    if (second + 2 >= text.size() || isBlankOrEnd(text.at(second + 2)))
        return high;
    const int low = hexValue(text.at(second + 2));
    return low < 0 ? -1 : high * 16 + low;
}

QByteArray Report::data() const
{
    const int count = dataCount();
    if (count <= 0)
        return {};
    const QByteArray text = textBytes();
    const int lineEnd = text.indexOf("\r\n");
    if (lineEnd < 0)
        return {};
    // mid() clips at the end of the text, so a count larger than the bytes present yields only
    // those present.
    return text.mid(lineEnd + 2, count);
}
