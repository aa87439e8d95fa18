/*
 * Converts captures to files and back for the three stream pages. The ADC page and the power
 * monitor use CSV with "# key=value" settings lines, and the logic pen uses VCD. CSV reading runs
 * in three stages: ReadCsvTable parses the text into a time column and data columns, keeping the
 * file line of each row; SampleRows picks the rows that make 1000 samples per second, newest
 * first; then the page's reader assigns columns to channels and checks ranges. Each reader reports
 * a fatal problem through Fail, which fills CaptureError with a line and a reason and returns
 * false, and appends lesser losses to the capture's notes. ReadLogicCapture reads the VCD
 * definitions, then replays the value changes into per-channel change lists in µs, which
 * LogicCapturePoints turns into step traces.
 */
#include "instruments/capturefile.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

QString CaptureError::text() const
{
    return line > 0 ? QStringLiteral("第%1行: %2").arg(line).arg(reason) : reason;
}

namespace {
// The spacing SampleRows compares the rows against, and the step it takes when it resamples them.
constexpr double SamplePeriod = 0.001; // s: the pages take 1000 samples per second

// Always returns false, so a reader can report an error and leave in one statement.
bool Fail(CaptureError *error, int line, const QString &reason)
{
    *error = {line, reason};
    return false;
}

// ---- CSV ------------------------------------------------------------------------------------

// A CSV file with a time column: "# key=value" settings, an optional header, and rows of
// numbers (an empty cell is NaN).
struct CsvTable {
    // Keys have the '#' removed and both sides trimmed; a later line with the same key replaces
    // the earlier value.
    QMap<QByteArray, QByteArray> settings;
    QList<QByteArray> names; // of the data columns; empty without a header
    // Zero when the file has no header line.
    int header_line = 0;
    // Never decreasing: ReadCsvTable rejects a row earlier than the one before it, though equal
    // times pass.
    std::vector<double> times;
    // columns[c] is data column c + 1 of the file; every column has one value per entry of
    // `times`, NaN for an empty or missing cell.
    std::vector<std::vector<double>> columns;
    std::vector<int> lines; // the file line of each row
};

// Removes one pair of surrounding double quotes and the spaces inside them, so `" 1.5 "` becomes
// `1.5`; quotes elsewhere stay.
QByteArray Unquoted(QByteArray field)
{
    field = field.trimmed();
    if (field.size() >= 2 && field.startsWith('"') && field.endsWith('"'))
        field = field.mid(1, field.size() - 2).trimmed();
    return field;
}

bool ReadCsvTable(const QByteArray &bytes, CsvTable *table, CaptureError *error)
{
    const QList<QByteArray> lines = bytes.split('\n');
    char separator = 0;
    int fields = 0;
    for (int n = 0; n < lines.size(); ++n) {
        const int line = n + 1;
        // Trimming also drops the '\r' of the CRLF lines the exports write.
        const QByteArray text = lines[n].trimmed();
        if (text.isEmpty())
            continue;
        // A '#' line with no '=' is a plain comment; "# channels=5" stores key "channels" with
        // value "5".
        if (text.startsWith('#')) {
            const int equals = text.indexOf('=');
            if (equals > 0)
                table->settings.insert(text.mid(1, equals - 1).trimmed(), text.mid(equals + 1).trimmed());
            continue;
        }
        // The separator is chosen on the first header or data line: a comma if it has one, else a
        // semicolon, else a tab. It then holds for every later line.
        if (separator == 0)
            separator = text.contains(',') ? ',' : text.contains(';') ? ';' : '\t';
        const QList<QByteArray> cells = text.split(separator);
        bool ok = false;
        // split() always returns at least one element, so cells[0] exists even when the line has
        // no separator.
        const double time = Unquoted(cells[0]).toDouble(&ok);
        // Only the first non-comment line sets the column count, and only it may be a header. A
        // non-numeric time on any later line fails below.
        if (fields == 0) {
            fields = cells.size();
            if (fields < 2)
                return Fail(error, line, QStringLiteral("至少需要时间和一列数据"));
            table->columns.resize(size_t(fields - 1));
            if (!ok) {
                table->header_line = line;
                for (int c = 1; c < fields; ++c)
                    table->names.append(Unquoted(cells[c]));
                continue;
            }
        }
        if (!ok || !std::isfinite(time))
            return Fail(error, line, QStringLiteral("时间不是数字"));
        if (!table->times.empty() && time < table->times.back())
            return Fail(error, line, QStringLiteral("时间比上一行早"));
        // Fewer cells than the first line are allowed; the missing cells become NaN in the loop
        // below.
        if (cells.size() > fields)
            return Fail(error, line, QStringLiteral("列数多于第一行"));
        for (int c = 1; c < fields; ++c) {
            const QByteArray cell = c < cells.size() ? Unquoted(cells[c]) : QByteArray();
            double value = std::numeric_limits<double>::quiet_NaN();
            if (!cell.isEmpty()) {
                value = cell.toDouble(&ok);
                if (!ok || !std::isfinite(value))
                    return Fail(error, line, QStringLiteral("第%1列不是数字").arg(c + 1));
            }
            table->columns[size_t(c - 1)].push_back(value);
        }
        table->times.push_back(time);
        table->lines.push_back(line);
    }
    if (table->times.empty())
        return Fail(error, 0, QStringLiteral("文件中没有数据"));
    return true;
}

// The rows that give the samples at 1000 per second, the newest `kept` at most: every row when
// the rows are 1 ms apart (within 2 %), else at each 1 ms step the last row at or before it.
std::vector<int> SampleRows(const std::vector<double> &times, int kept, QStringList *notes)
{
    // `times` is never empty here, because ReadCsvTable fails on a file without rows, so front()
    // and back() are valid even for a single row.
    const int rows = int(times.size());
    std::vector<int> picked;
    const double span = times.back() - times.front();
    // Example: 3001 rows spanning 3.0 s average exactly 1 ms apart and are kept as they are. A
    // single row also takes this branch.
    if (rows < 2 || std::fabs(span / (rows - 1) - SamplePeriod) <= 0.02 * SamplePeriod) {
        for (int i = std::max(0, rows - kept); i < rows; ++i)
            picked.push_back(i);
    } else {
        notes->append(QStringLiteral("已按每秒1000点重新取样"));
        // Example: 501 rows 2 ms apart span 1.0 s and give 1001 samples, each row used about
        // twice. The 1e-6 keeps a span such as 0.99999999 s from losing its last step.
        const qint64 total = qint64(std::floor(span / SamplePeriod + 1e-6)) + 1;
        // Skips the oldest steps so that at most `kept` samples remain; row must still advance
        // through them, so the scan starts at row 0.
        const qint64 from = std::max<qint64>(0, total - kept);
        int row = 0;
        for (qint64 s = from; s < total; ++s) {
            // The 1e-9 lets a row whose time lies exactly on the step be picked despite rounding
            // in the multiplication.
            const double t = times.front() + double(s) * SamplePeriod + 1e-9;
            while (row + 1 < rows && times[size_t(row) + 1] <= t)
                ++row;
            picked.push_back(row);
        }
        if (from > 0)
            notes->append(QStringLiteral("只保留最新的%1个点").arg(kept));
        return picked;
    }
    if (rows > kept)
        notes->append(QStringLiteral("只保留最新的%1个点").arg(kept));
    return picked;
}

// A display duration from the settings, when it is one the page offers.
int SettingLength(const CsvTable &table, const std::vector<int> &lengths)
{
    // toInt() gives 0 for a missing or non-integer setting, and 0 is also returned for a value the
    // page does not offer.
    const int value = table.settings.value("time_length").toInt();
    return std::find(lengths.begin(), lengths.end(), value) != lengths.end() ? value : 0;
}

// Durations in seconds, ascending, because DurationFor takes the first one that holds the samples
// at 1000 per second.
const std::vector<int> OscLengths = {5, 10, 20, 60};
const std::vector<int> ViLengths = {5, 10, 20, 120};

// The factor from a column's unit (the end of its name: "current_mA", "I (nA)") to `base`.
double UnitScale(const QByteArray &name, const char *base)
{
    // Matches a '_', space, '(' or '[' followed by an optional n, m, u or µ prefix and then A or
    // V, optionally closed by ')' or ']'. A name with no such unit is taken to be in `base`
    // already and gets factor 1.
    static const QRegularExpression unit(QStringLiteral("[_ (\\[]([num\\x{00b5}]?)([AV])[)\\]]?$"));
    const QRegularExpressionMatch match = unit.match(QString::fromUtf8(name));
    if (!match.hasMatch())
        return 1.0;
    const QString prefix = match.captured(1);
    const double value = prefix == QLatin1String("m")   ? 1e-3
                         : prefix == QLatin1String("n") ? 1e-9
                         : prefix.isEmpty()             ? 1.0
                                                        : 1e-6;
    // Only the first letter of `base` is examined: "uA" means micro, anything else means the plain
    // unit. Example: "current_mA" against "uA" gives 1e-3 / 1e-6 = 1000, and "I (nA)" gives 1e-3.
    const double target = base[0] == 'u' ? 1e-6 : 1.0;
    return value / target;
}
} // namespace

// ---- the ADC page ----------------------------------------------------------------------------

QByteArray OscCaptureCsv(const std::array<const SampleRing *, OscChannels> &buffers, int mask, int time_length)
{
    // Every channel in `mask` passes its whole buffer size, and every other channel passes 0.
    std::array<int, OscChannels> window{};
    for (int k = 0; k < OscChannels; ++k)
        window[size_t(k)] = mask & (1 << k) ? buffers[size_t(k)]->size() : 0;
    // The settings lines come first so that ReadCsvTable collects channels and time_length from
    // them when the file is opened again.
    return "# tavrik adc capture\r\n# channels=" + QByteArray::number(mask) +
           "\r\n# time_length=" + QByteArray::number(time_length) + "\r\n" + OscCsv(buffers, window);
}

bool ReadOscCapture(const QByteArray &bytes, OscCapture *capture, CaptureError *error)
{
    CsvTable table;
    if (!ReadCsvTable(bytes, &table, error))
        return false;
    // Columns named as the export names them go to their channel, the others to the free
    // channels in order.
    std::array<int, OscChannels> source;
    source.fill(-1);
    std::vector<int> unnamed;
    // Only "channel0_V" to "channel3_V" count as named. A second column with the same name joins
    // the unnamed ones.
    static const QRegularExpression named(QStringLiteral("^channel([0-3])_V$"));
    for (int c = 0; c < int(table.columns.size()); ++c) {
        const QRegularExpressionMatch match =
            named.match(c < table.names.size() ? QString::fromUtf8(table.names[c]) : QString());
        const int k = match.hasMatch() ? match.captured(1).toInt() : -1;
        if (k >= 0 && source[size_t(k)] < 0)
            source[size_t(k)] = c;
        else
            unnamed.push_back(c);
    }
    QStringList left_out;
    for (int c : unnamed) {
        const auto free = std::find(source.begin(), source.end(), -1);
        if (free != source.end())
            *free = c;
        else
            left_out << (c < table.names.size() ? QString::fromUtf8(table.names[c]) : QString::number(c + 2));
    }
    if (!left_out.isEmpty())
        capture->notes << QStringLiteral("只能显示4个通道，已忽略: %1").arg(left_out.join(QStringLiteral(", ")));
    // The saved mask is used only when it is between 1 and (1 << OscChannels) - 1. Otherwise it is
    // rebuilt from the channels that received a column. A mask bit with no column leaves that
    // channel empty.
    capture->mask = table.settings.value("channels").toInt();
    if (capture->mask <= 0 || capture->mask >= 1 << OscChannels) {
        capture->mask = 0;
        for (int k = 0; k < OscChannels; ++k)
            capture->mask |= source[size_t(k)] >= 0 ? 1 << k : 0;
    }
    const std::vector<int> rows = SampleRows(table.times, OscBufferLength, &capture->notes);
    for (int k = 0; k < OscChannels; ++k) {
        const int c = source[size_t(k)];
        if (c < 0 || !(capture->mask & (1 << k)))
            continue;
        std::vector<double> &values = capture->values[size_t(k)];
        values.reserve(rows.size());
        for (int row : rows) {
            const double value = table.columns[size_t(c)][size_t(row)];
            // Empty cells are skipped rather than stored, so such a channel holds fewer values
            // than `rows`.
            if (!std::isnan(value))
                values.push_back(value);
        }
    }
    capture->time_length = SettingLength(table, OscLengths);
    return true;
}

// ---- the power monitor -------------------------------------------------------------------------

QByteArray ViCsv(const ViRing &voltage, const ViRing &current, int m, int first, int last)
{
    // The header names units that UnitScale reads back with factor 1, so an exported file opens
    // without rescaling.
    QByteArray csv = "time_s,voltage_V,current_uA\r\n";
    // first and last are clamped to [0, m]. When last is not above first, the result is the header
    // alone.
    first = std::max(first, 0);
    last = std::min(last, m);
    csv.reserve(csv.size() + std::max(0, last - first) * 32);
    for (int i = first; i < last; ++i) {
        // Times are written with 6 decimals, voltages with 3 (whole mV) and currents with 1
        // (tenths of a µA), the same units ReadViCapture rounds to.
        csv += QByteArray::number(vi_axis(i), 'f', 6) + ',' + QByteArray::number(voltage.windowAt(m, i), 'f', 3) + ',' +
               QByteArray::number(current.windowAt(m, i), 'f', 1) + "\r\n";
    }
    return csv;
}

QByteArray ViCaptureCsv(const ViRing &voltage, const ViRing &current, int time_length)
{
    return "# tavrik power capture\r\n# time_length=" + QByteArray::number(time_length) + "\r\n" +
           ViCsv(voltage, current, voltage.size(), 0, voltage.size());
}

bool ReadViCapture(const QByteArray &bytes, ViCapture *capture, CaptureError *error)
{
    CsvTable table;
    if (!ReadCsvTable(bytes, &table, error))
        return false;
    // The error points at the header when there is one, otherwise at the first data row.
    if (table.columns.size() != 2)
        return Fail(error, table.header_line ? table.header_line : table.lines.front(),
                    QStringLiteral("需要时间、电压(V)和电流(uA)三列"));
    // value() returns an empty name when there is no header, which gives factor 1.
    const double volt_scale = UnitScale(table.names.value(0), "V");
    const double amp_scale = UnitScale(table.names.value(1), "uA");
    // Every row is checked before any is kept, so a bad row fails the file even when SampleRows
    // would later drop it.
    for (size_t row = 0; row < table.times.size(); ++row) {
        const double volts = table.columns[0][row] * volt_scale;
        const double microamps = table.columns[1][row] * amp_scale;
        if (std::isnan(volts) || std::isnan(microamps))
            return Fail(error, table.lines[row], QStringLiteral("缺少电压或电流"));
        // The limits keep the rounded values within their stores: volts × 1000 below 65535.5
        // rounds to at most 65535 for quint16, and tenths of a µA below 0xFFFFFF + 0.5 fit in 24
        // bits. For example, 65.5355 V is rejected.
        if (volts < 0 || volts * 1000 >= 0xFFFF + 0.5 || microamps < 0 || microamps * 10 >= 0xFFFFFF + 0.5)
            return Fail(error, table.lines[row], QStringLiteral("超出测量范围"));
    }
    const std::vector<int> rows = SampleRows(table.times, ViBufferLength, &capture->notes);
    capture->millivolts.reserve(rows.size());
    capture->tenths.reserve(rows.size());
    for (int row : rows) {
        capture->millivolts.push_back(quint16(std::lround(table.columns[0][size_t(row)] * volt_scale * 1000)));
        capture->tenths.push_back(quint32(std::llround(table.columns[1][size_t(row)] * amp_scale * 10)));
    }
    capture->time_length = SettingLength(table, ViLengths);
    return true;
}

// ---- the logic pen ---------------------------------------------------------------------------

QByteArray LogicCaptureVcd(const std::array<std::vector<QPointF>, LogicChannels> &traces, int mask, qint64 end)
{
    // ReadLogicCapture skips $comment sections, so the channels come back from the wire names, not
    // from this number.
    return "$comment tavrik logic capture channels=" + QByteArray::number(mask) + " $end\n" +
           LogicVcd(traces, mask, end);
}

namespace {
struct Token {
    QByteArray text;
    int line;
};

// Splits on spaces, tabs, CR and LF, and records the line each token starts on. Keywords are
// recognised only as whole tokens, so "$end" must be separated by whitespace.
std::vector<Token> Tokens(const QByteArray &bytes)
{
    std::vector<Token> tokens;
    int line = 1;
    int at = 0;
    const int size = bytes.size();
    while (at < size) {
        const char c = bytes[at];
        if (c == '\n') {
            ++line;
            ++at;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
        } else {
            const int from = at;
            while (at < size && !QByteArray(" \t\r\n").contains(bytes[at]))
                ++at;
            tokens.push_back({bytes.mid(from, at - from), line});
        }
    }
    return tokens;
}

// "1us", "10 ns", "100ps": the µs of one time unit; 0 when not a timescale.
double TimescaleMicros(const QByteArray &text)
{
    // Only 1, 10 and 100 are accepted as the magnitude. The words of the section are joined with a
    // space before this, so both "1us" and "1 us" match. Example: "10 ns" gives 10 × 1e-3 = 0.01
    // µs.
    static const QRegularExpression form(QStringLiteral("^(1|10|100)\\s*(s|ms|us|ns|ps|fs)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(text.simplified()));
    if (!match.hasMatch())
        return 0.0;
    const QString unit = match.captured(2);
    const double exponent = unit == QLatin1String("s")    ? 6
                            : unit == QLatin1String("ms") ? 3
                            : unit == QLatin1String("us") ? 0
                            : unit == QLatin1String("ns") ? -3
                            : unit == QLatin1String("ps") ? -6
                                                          : -9;
    return match.captured(1).toDouble() * std::pow(10.0, exponent);
}

// Bit j of a channel shown as "CH<label>" by the export; -1 for any other name.
int ExportedChannel(const QByteArray &name)
{
    // Returns the j whose LabelNumber equals the number after "CH". A name with no number after
    // "CH" gives -1.
    if (!name.startsWith("CH"))
        return -1;
    bool ok = false;
    const int label = name.mid(2).toInt(&ok);
    for (int j = 0; ok && j < LogicChannels; ++j) {
        if (LabelNumber(j) == label)
            return j;
    }
    return -1;
}
} // namespace

bool ReadLogicCapture(const QByteArray &bytes, LogicCapture *capture, CaptureError *error)
{
    // Reading happens in two passes over one token list: the definitions up to $enddefinitions,
    // then the value changes, both advancing the shared index `at`.
    const std::vector<Token> tokens = Tokens(bytes);
    double unit = 1.0; // µs per time unit; VCD's default timescale is 1 s, but files give theirs
    bool timescale_given = false;
    // When an identifier is declared in several scopes, its first declaration wins.
    QHash<QByteArray, int> ids; // identifier → index into `wires`; -1 for what is not shown
    QList<QByteArray> wires;    // names of the 1-bit signals, in the order declared
    QStringList vectors;        // what cannot be shown
    size_t at = 0;
    // The text of a section up to its $end, from the token after its keyword.
    const auto section = [&](int opened, QList<QByteArray> *words) {
        for (++at; at < tokens.size(); ++at) {
            if (tokens[at].text == "$end")
                return true;
            if (words)
                words->append(tokens[at].text);
        }
        return Fail(error, opened, QStringLiteral("缺少$end"));
    };
    bool defined = false;
    // The loop stops right after $enddefinitions: ++at runs once more before the test, so `at`
    // then points past that section's $end.
    for (; at < tokens.size() && !defined; ++at) {
        const Token &token = tokens[at];
        QList<QByteArray> words;
        if (token.text == "$enddefinitions") {
            if (!section(token.line, nullptr))
                return false;
            defined = true;
        } else if (token.text == "$timescale") {
            if (!section(token.line, &words))
                return false;
            unit = TimescaleMicros(words.join(' '));
            if (unit <= 0)
                return Fail(error, token.line, QStringLiteral("无法识别的时间单位"));
            timescale_given = true;
        } else if (token.text == "$var") {
            if (!section(token.line, &words))
                return false;
            bool ok = false;
            // A $var section holds type, width, identifier and name, optionally followed by more
            // words; fewer than four words, or a width that is not a positive number, is rejected.
            const int width = words.size() >= 4 ? words[1].toInt(&ok) : 0;
            if (!ok || width < 1)
                return Fail(error, token.line, QStringLiteral("$var格式有误"));
            const QByteArray &id = words[2];
            if (ids.contains(id))
                continue; // the same signal seen in another scope
            // Only 1-bit signals of a type other than real, event or parameter are shown. Every
            // other identifier maps to -1 so that its changes are skipped.
            if (width == 1 && words[0] != "real" && words[0] != "event" && words[0] != "parameter") {
                ids.insert(id, wires.size());
                wires.append(words[3]);
            } else {
                ids.insert(id, -1);
                vectors << QString::fromUtf8(words[3]);
            }
        } else if (token.text.startsWith('$')) {
            // $date, $version, $comment, $scope, $upscope and sections of other tools.
            if (!section(token.line, nullptr))
                return false;
        } else {
            // A value change before $enddefinitions is rejected.
            return Fail(error, token.line, QStringLiteral("定义部分出现了数值"));
        }
    }
    if (!defined)
        return Fail(error, tokens.empty() ? 0 : tokens.back().line, QStringLiteral("缺少$enddefinitions"));
    if (!timescale_given)
        unit = 1e6;
    if (!vectors.isEmpty())
        capture->notes << QStringLiteral("多位信号无法显示，已忽略: %1").arg(vectors.join(QStringLiteral(", ")));
    if (wires.isEmpty())
        return Fail(error, 0, QStringLiteral("文件中没有可显示的单位信号"));

    // The channel of each wire: the export's own names give theirs, other files take 0, 1, ….
    std::vector<int> channel_of(size_t(wires.size()), -1);
    // The export's names are trusted only if there are at most LogicChannels wires, each is
    // "CH<label>", and no two map to the same channel.
    bool exported = wires.size() <= LogicChannels;
    int mask = 0;
    for (int w = 0; exported && w < wires.size(); ++w) {
        const int j = ExportedChannel(wires[w]);
        exported = j >= 0 && !(mask & (1 << j));
        mask |= j >= 0 ? 1 << j : 0;
        channel_of[size_t(w)] = j;
    }
    if (!exported) {
        // Otherwise wires take channels in declaration order: "clk" and "data" get channels 0 and
        // 1, giving mask 3, and wires beyond LogicChannels are listed in a note.
        mask = 0;
        QStringList extra;
        for (int w = 0; w < wires.size(); ++w) {
            channel_of[size_t(w)] = w < LogicChannels ? w : -1;
            if (w < LogicChannels)
                mask |= 1 << w;
            else
                extra << QString::fromUtf8(wires[w]);
        }
        if (!extra.isEmpty())
            capture->notes << QStringLiteral("只能显示8个通道，已忽略: %1").arg(extra.join(QStringLiteral(", ")));
    }
    capture->mask = mask;

    // The value changes. Times are taken from the first one, in µs of the sweep.
    qint64 first_time = -1;
    qint64 time = 0;
    // The largest count reached by a timestamp, capped at sumpoint - 1; it becomes capture->end.
    qint64 last_count = 0;
    bool unknown_level = false;
    bool merged = false;
    bool cut = false;
    // Returns false only for a level other than 0, 1, x or z on a shown wire. x and z set a note
    // and leave the trace unchanged.
    const auto setLevel = [&](int wire, char value, int line) {
        const int j = channel_of[size_t(wire)];
        if (j < 0)
            return true;
        if (value == 'x' || value == 'X' || value == 'z' || value == 'Z') {
            unknown_level = true;
            return true;
        }
        if (value != '0' && value != '1')
            return Fail(error, line, QStringLiteral("无法识别的电平"));
        const int level = value - '0';
        const qint64 count = first_time < 0 ? 0 : qint64(std::llround(double(time - first_time) * unit));
        // Changes at or after sumpoint counts are dropped, and the cut is noted.
        if (count >= sumpoint) {
            cut = true;
            return true;
        }
        auto &changes = capture->changes[size_t(j)];
        // A change at count 0 before any other sets the channel's starting level instead of adding
        // a change.
        if (count == 0 && changes.empty()) {
            capture->first[size_t(j)] = level;
            return true;
        }
        // Two changes that round to the same µs share one entry holding the later level. If that
        // level equals the one before it, the entry is removed. Example: 0→1 at 5 µs, then 0 again
        // at 5 µs, leaves no change at all.
        if (!changes.empty() && changes.back().first == count) {
            merged = merged || changes.back().second != level;
            changes.back().second = level;
            const int before = changes.size() > 1 ? changes[changes.size() - 2].second : capture->first[size_t(j)];
            if (before == level)
                changes.pop_back();
            return true;
        }
        const int current = changes.empty() ? capture->first[size_t(j)] : changes.back().second;
        // An unchanged level is not recorded, so each channel's changes always alternate.
        if (level != current)
            changes.emplace_back(count, level);
        return true;
    };
    for (; at < tokens.size(); ++at) {
        const Token &token = tokens[at];
        const QByteArray &text = token.text;
        // These keywords are skipped, but the value changes inside them are read; their closing
        // $end is skipped as well.
        if (text == "$dumpvars" || text == "$dumpall" || text == "$dumpon" || text == "$dumpoff" || text == "$end")
            continue;
        if (text.startsWith('$')) {
            if (!section(token.line, nullptr))
                return false;
            continue;
        }
        if (text.startsWith('#')) {
            bool ok = false;
            const qint64 stamp = text.mid(1).toLongLong(&ok);
            if (!ok || stamp < 0)
                return Fail(error, token.line, QStringLiteral("时间不是数字"));
            // Equal timestamps are allowed; a decreasing one fails.
            if (stamp < time && first_time >= 0)
                return Fail(error, token.line, QStringLiteral("时间比前面的早"));
            if (first_time < 0)
                first_time = stamp;
            time = stamp;
            const qint64 count = qint64(std::llround(double(time - first_time) * unit));
            // count may pass sumpoint, but last_count never does, so the shown range ends inside
            // the sweep.
            last_count = std::max(last_count, std::min(count, sumpoint - 1));
            cut = cut || count >= sumpoint;
            continue;
        }
        // 'b'/'r' (or upper case) starts a vector or real value, whose identifier is the next
        // token; any other first character is the level of a scalar change.
        const char kind = text[0];
        if (kind == 'b' || kind == 'B' || kind == 'r' || kind == 'R') {
            if (at + 1 >= tokens.size())
                return Fail(error, token.line, QStringLiteral("缺少信号标识"));
            const Token &id = tokens[++at];
            if (!ids.contains(id.text))
                return Fail(error, id.line, QStringLiteral("未定义的信号标识"));
            const int wire = ids.value(id.text);
            // The identifier token has already been consumed, so a hidden signal's value is
            // skipped whole.
            if (wire < 0)
                continue;
            // A vector value given to a 1-bit signal: its last bit.
            if ((kind == 'r' || kind == 'R') || text.size() < 2)
                return Fail(error, token.line, QStringLiteral("无法识别的电平"));
            if (!setLevel(wire, text.back(), token.line))
                return false;
            continue;
        }
        // In a scalar change the first character is the level and the rest is the identifier, as
        // in "1!" or "x#".
        const QByteArray id = text.mid(1);
        if (!ids.contains(id))
            return Fail(error, token.line, QStringLiteral("未定义的信号标识"));
        const int wire = ids.value(id);
        // Levels given to hidden wires are not checked.
        if (wire >= 0 && !setLevel(wire, kind, token.line))
            return false;
    }
    capture->end = last_count;
    if (unknown_level)
        capture->notes << QStringLiteral("x和z电平无法显示，已忽略");
    if (merged)
        capture->notes << QStringLiteral("间隔小于1us的跳变已合并");
    if (cut)
        capture->notes << QStringLiteral("只显示前5秒");
    return true;
}

// Builds a step trace per shown channel: a point at 0 with the starting level, two points at each
// change (old level, then new level) for a vertical edge, and a last point at `end` if it lies
// beyond the last change. Example: start 0, change to 1 at 100, end 300 gives points at counts 0,
// 100, 100 and 300.
std::array<std::vector<QPointF>, LogicChannels> LogicCapturePoints(const LogicCapture &capture)
{
    std::array<std::vector<QPointF>, LogicChannels> points;
    for (int j = 0; j < LogicChannels; ++j) {
        if (!(capture.mask & (1 << j)))
            continue;
        std::vector<QPointF> &trace = points[size_t(j)];
        int level = capture.first[size_t(j)];
        trace.emplace_back(logicx(0), TraceY(j, level));
        for (const auto &change : capture.changes[size_t(j)]) {
            trace.emplace_back(logicx(change.first), TraceY(j, level));
            level = change.second;
            trace.emplace_back(logicx(change.first), TraceY(j, level));
        }
        if (capture.end > (capture.changes[size_t(j)].empty() ? 0 : capture.changes[size_t(j)].back().first))
            trace.emplace_back(logicx(capture.end), TraceY(j, level));
    }
    return points;
}

// Cuts each trace to the counts from `from` to `to` and shifts it to start at 0. The first point
// carries the level in force at `from`, taken from the last point at or before it, and the part
// ends at the last point at or before `to`. Empty channels stay empty.
std::array<std::vector<QPointF>, LogicChannels>
LogicSpanTraces(const std::array<std::vector<QPointF>, LogicChannels> &traces, qint64 from, qint64 to)
{
    std::array<std::vector<QPointF>, LogicChannels> span;
    for (int j = 0; j < LogicChannels; ++j) {
        const std::vector<QPointF> &trace = traces[size_t(j)];
        if (trace.empty())
            continue;
        std::vector<QPointF> &part = span[size_t(j)];
        double level = trace.front().y();
        size_t i = 0;
        for (; i < trace.size() && LogicCount(trace[i].x()) <= from; ++i)
            level = trace[i].y();
        part.emplace_back(0.0, level);
        for (; i < trace.size() && LogicCount(trace[i].x()) <= to; ++i)
            part.emplace_back(logicx(LogicCount(trace[i].x()) - from), trace[i].y());
    }
    return span;
}

// Gives the indices i with i × spacing between lower and upper, clamped to [0, m), with last
// exclusive. Example: spacing 0.001, lower 0.0025 and upper 0.005 give first 3 and last 6. The
// 1e-9 keeps a bound that falls exactly on a sample inside the span.
IndexSpan SpanBetween(int m, double spacing, double lower, double upper)
{
    IndexSpan span;
    span.first = std::max(0, int(std::ceil(lower / spacing - 1e-9)));
    span.last = std::min(m, int(std::floor(upper / spacing + 1e-9)) + 1);
    // When upper is below lower, the span is empty instead of reversed.
    span.last = std::max(span.last, span.first);
    return span;
}

// Returns the shortest offered duration that holds `samples` at 1000 per second, else the longest.
// Example: with OscLengths, 15000 samples gives 20. `lengths` must be ascending and non-empty.
int DurationFor(int samples, const std::vector<int> &lengths)
{
    for (int length : lengths) {
        if (samples <= 1000 * length)
            return length;
    }
    return lengths.back();
}
