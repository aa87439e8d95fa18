#pragma once
// One report from the adapter as the HID layer delivers it (65 bytes, report id first),
// or the time-out event that stands in for a reply that never came.

#include <QByteArray>
#include <QMetaType>
#include <QString>

class Report
{
public:
    Report() = default;
    explicit Report(const QByteArray &bytes) : raw(bytes) {}
    static Report overTime();

    bool isOverTime() const { return over_time; }
    const QByteArray &bytes() const { return raw; }

    // Bytes 1 ... 64, one character per byte (codes 0 ... 255, no character set).
    QByteArray textBytes() const;
    QString text() const { return QString::fromLatin1(textBytes()); }
    // The two characters after the report id ("!V", "?D", ...); shorter on a short report.
    QByteArray prefix() const { return raw.mid(1, 2); }
    bool startsWith(const char *prefix) const;

    // A data report: "?D", a field, the byte count in hex (one or two digits), CR LF, the bytes.
    // dataCount() is -1 when the count is missing or not hexadecimal; data() never reaches past
    // the end of the report and is empty whenever the count is not valid.
    int dataCount() const;
    QByteArray data() const;

private:
    QByteArray raw;
    bool over_time = false;
};

Q_DECLARE_METATYPE(Report)
