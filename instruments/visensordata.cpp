/*
 * Decodes a data report into voltage and current records, keeps each quantity in a ring of raw
 * sensor counts with a running sum of the newest second, and turns values into the read-out,
 * cursor and measurement texts. ViRecords feeds ViRing::append, which updates newest_sum as each
 * value arrives so that mean() needs no loop. Every reader (windowAt, the pick functions,
 * IntegrateWindow, ViSheets) indexes the rings from the oldest kept value. IntegrateWindow and
 * ViSheets read the voltage and current rings at the same indices.
 */
#include "instruments/visensordata.h"

#include <algorithm>
#include <cmath>

std::vector<ViRecord> ViRecords(const Report &report)
{
    const QByteArray data = report.data();
    const auto *bytes = reinterpret_cast<const quint8 *>(data.constData());
    std::vector<ViRecord> records;
    records.reserve(size_t(data.size() / ViRecordBytes));
    // Only whole records are taken and a trailing 1 to 4 bytes are dropped: 12 bytes give records
    // at offsets 0 and 5, and bytes 10 and 11 are ignored.
    for (int at = 0; at + ViRecordBytes <= data.size(); at += ViRecordBytes) {
        ViRecord r;
        // Both fields are big-endian: bytes 0x0C 0xE4 give 3300 mV, and bytes 2 to 4 form the
        // 24-bit current in tenths.
        r.millivolts = quint16((bytes[at] << 8) | bytes[at + 1]);
        r.tenths = (quint32(bytes[at + 2]) << 16) | (quint32(bytes[at + 3]) << 8) | bytes[at + 4];
        records.push_back(r);
    }
    return records;
}

ViRing::ViRing(double scale) : scale(scale)
{
    counts.reserve(ViBufferLength);
}

void ViRing::append(quint32 value)
{
    // n is read before the new value is stored, so count(n - ViMeanLength) is the value that drops
    // out of the newest second when this one comes in.
    const int n = size();
    // The value that leaves the newest second is still in the ring: the ring is far longer.
    if (n >= ViMeanLength)
        newest_sum -= count(n - ViMeanLength);
    newest_sum += value;
    if (n < ViBufferLength) {
        counts.push_back(value);
        return;
    }
    // Once the ring is full the new value overwrites the oldest one at start, and start moves on,
    // so count(0) is again the oldest and size() stays at ViBufferLength.
    counts[size_t(start)] = value;
    start = (start + 1) % ViBufferLength;
}

void ViRing::clear()
{
    counts.clear();
    start = 0;
    newest_sum = 0;
}

double ViRing::mean() const
{
    // Before a full second has arrived the sum is divided by the values there are: 400 counts of
    // 330 at scale 100 give 132000 / 400 / 100 = 3.3.
    const int n = std::min(size(), ViMeanLength);
    return n == 0 ? 0.0 : double(newest_sum) / n / scale;
}

namespace {
QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Three ranges of one quantity, each a thousand times the one below, as "%.3f" with its unit.
QString ThreeRanges(double value, const char *small, const char *middle, const char *large)
{
    // Below 1 the value is shown a thousand times larger in the small unit: 0.5 gives "500.000"
    // plus small, and 4074 falls through to the last case and gives "4.074" plus large.
    if (value < 1)
        return Fixed(value * 1000, 3) + QLatin1String(small);
    if (value < 1000)
        return Fixed(value, 3) + QLatin1String(middle);
    return Fixed(value / 1000, 3) + QLatin1String(large);
}

double Round(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}
} // namespace

QString PowerText(double microwatts)
{
    return ThreeRanges(microwatts, "nW", "uW", "mW");
}

QString EnergyText(double microwatt_seconds)
{
    // Dividing by 3600 turns µWs into µWh: 3,600,000 µWs is 1000 µWh and gives "1.000mWh".
    return ThreeRanges(microwatt_seconds / 3600, "nWh", "uWh", "mWh");
}

QString ChargeText(double microamp_seconds)
{
    return ThreeRanges(microamp_seconds / 3600, "nAh", "uAh", "mAh");
}

QString ElapsedText(qint64 seconds)
{
    // Hours are not wrapped at a day: 90061 s gives 25, 1 and 1.
    return QStringLiteral("%1时 %2分 %3秒").arg(seconds / 3600).arg(seconds / 60 % 60).arg(seconds % 60);
}

QString MeanCurrentText(double microamps)
{
    if (microamps < 1000)
        return Fixed(microamps, 1) + QLatin1String("uA");
    return Fixed(microamps / 1000, 2) + QLatin1String("mA");
}

QString MeanVoltageText(double volts)
{
    return Fixed(volts, 2) + QLatin1String("V");
}

QString AverageSpan(const QString &text)
{
    return QStringLiteral("<span style=' font-size:16pt; color:red;'>%1</span>").arg(text);
}

QString ShortestText(double value, int decimals)
{
    QString text = Fixed(Round(value, decimals), decimals);
    // A value that rounds to zero from below prints as "-0.000". That text has only zeros apart
    // from '-' and '.', so the sign is dropped.
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2)
        text.remove(0, 1); // no "-0.0"
    if (decimals > 1) {
        int end = text.size();
        // Trailing zeros are cut, but one digit always stays after the point: "2.500000" gives
        // "2.5" and "2.000000" gives "2.0".
        while (end > 0 && text[end - 1] == QLatin1Char('0') && text[end - 2] != QLatin1Char('.'))
            --end;
        text.truncate(end);
    }
    return text;
}

namespace {
// The three steps of the time and voltage rules: above 1 unit, above 1 milli-unit, micro-units.
QString UnitSteps(double value, const char *unit, const char *milli, const char *micro)
{
    const double a = std::fabs(value);
    // The tests are strict, so exactly 1 goes to the milli step: 1 s gives "1000.0ms".
    if (a > 1)
        return ShortestText(value, 6) + QLatin1String(unit);
    if (a * 1000 > 1)
        return ShortestText(value * 1000, 3) + QLatin1String(milli);
    // The micro step truncates toward zero with no decimals, so fractions of a micro-unit are
    // dropped, not rounded.
    return QString::number(qint64(std::trunc(value * 1000000))) + QLatin1String(micro);
}
} // namespace

QString MeasureTimeText(double seconds)
{
    return UnitSteps(seconds, "s", "ms", "us");
}

QString MeasureVoltageText(double volts)
{
    return UnitSteps(volts, "V", "mV", "uV");
}

QString MeasureCurrentText(double microamps)
{
    const double a = std::fabs(microamps);
    // Strict tests here too: exactly 1000 µA stays "1000.0uA".
    if (a > 1000000)
        return ShortestText(microamps / 1000000, 7) + QLatin1String("A");
    if (a > 1000)
        return ShortestText(microamps / 1000, 4) + QLatin1String("mA");
    return ShortestText(microamps, 1) + QLatin1String("uA");
}

QString CursorVoltageText(double time, double volts)
{
    return QStringLiteral("[%1s, %2V]").arg(Fixed(time, 3), Fixed(volts, 3));
}

QString CursorCurrentText(double time, double microamps)
{
    return QStringLiteral("[%1s, %2]").arg(Fixed(time, 3), MeanCurrentText(microamps));
}

namespace {
// x already rounded as its rule asks; `milli` is x in whole milliseconds.
ViPick Pick(int m, double x, qint64 milli)
{
    // end is the time of the window's last sample: for m = 120000 it is vi_axis(119999) = 120.0.
    const double end = vi_axis(m - 1);
    ViPick pick;
    if (x > end) {
        pick.index = m - 1;
        pick.time = end;
        pick.fraction = 1.0;
    } else if (x < 0) {
        pick.index = 0;
    } else {
        // At 120.000 s with a full 120 s window the sample would be one past the end.
        pick.index = int(std::min<qint64>(milli, m - 1));
        pick.time = x;
        // A window of one sample has end 0, which would make the division 0 / 0.
        pick.fraction = end > 0 ? x / end : 0.0;
    }
    return pick;
}
} // namespace

ViPick PickCursorAt(int m, double x)
{
    // The time is compared after rounding to milliseconds, while the index comes from the
    // unrounded x.
    return Pick(m, Round(x, 3), std::llround(x * 1000));
}

ViPick PickMeasureAt(int m, double x)
{
    // The measurement rounds to microseconds first, and both the comparison and the index use that
    // value. The shown time is cut to milliseconds only inside the window; beyond the end it stays
    // end, and before the start it stays 0.
    const double x6 = Round(x, 6);
    ViPick pick = Pick(m, x6, std::llround(x6 * 1000));
    if (x6 >= 0 && x6 <= vi_axis(m - 1))
        pick.time = Round(x6, 3);
    return pick;
}

ViIntegral IntegrateWindow(const ViRing &voltage, const ViRing &current, int m, int a, int b)
{
    ViIntegral sum;
    // The range is half-open: a == b gives zero, and the sample at the larger index is not
    // counted. Dividing by 1000 makes each sample one millisecond.
    for (int i = std::min(a, b); i < std::max(a, b); ++i) {
        const double amps = current.windowAt(m, i);
        sum.charge += amps / 1000;
        sum.energy += voltage.windowAt(m, i) * amps / 1000;
    }
    return sum;
}

QList<SheetData> ViSheets(const ViRing &voltage, const ViRing &current)
{
    const int n = voltage.size();
    const QStringList header{QStringLiteral("电压(V)"), QStringLiteral("电流(uA)")};
    QList<SheetData> sheets;
    // s runs up to n / ViSheetRows inclusive, so n = 60000 gives a second sheet with only its
    // header, and n = 0 gives one empty sheet.
    for (int s = 0; s <= n / ViSheetRows; ++s) {
        SheetData sheet;
        sheet.name = QStringLiteral("sheet%1").arg(s);
        sheet.header = header;
        sheet.columns = 2;
        const int first = s * ViSheetRows;
        const int last = std::min(n, first + ViSheetRows);
        sheet.values.reserve(size_t(2 * (last - first)));
        for (int k = first; k < last; ++k) {
            // Current is read at the voltage ring's indices, so it must hold at least
            // voltage.size() values.
            sheet.values.push_back(voltage.at(k));
            sheet.values.push_back(current.at(k));
        }
        sheets.append(sheet);
    }
    return sheets;
}
