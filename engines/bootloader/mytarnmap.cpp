#include "engines/bootloader/mytarnmap.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// A chip map file describes one chip in a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxTarnmapFileBytes = 1 << 20;

constexpr qint64 ByteMax = 0xFF;
constexpr qint64 PageMax = 0xFFFF; // the bootloader names pages with 16 bits
constexpr qint64 AddressMax = 0xFFFFFFFF;
constexpr qint64 IntMax = std::numeric_limits<int>::max();

// Hex values may carry a "0x" prefix, which is not part of the number.
const QString HexValue = QStringLiteral(R"((?:0[xX])?([0-9A-Fa-f]+))");

std::optional<QString> readUtf8(const QString &file_path)
{
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxTarnmapFileBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return text;
}

std::optional<qint64> toNumber(const QString &digits, int base, qint64 max)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, base);
    if (!ok || value < 0 || value > max)
        return std::nullopt;
    return value;
}

QRegularExpression productPattern(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

QRegularExpression exactPattern(const QString &pattern)
{
    return QRegularExpression(pattern);
}

// The text of the first [Product] section, or nothing when no "[" follows it.
std::optional<QString> productSection(const QString &text)
{
    static const QRegularExpression section(R"(\[product\](.*?)\[)",
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = section.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// The first capture of the pattern in the text, or nothing.
std::optional<QString> capture(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// A key's number: absent gives the default, present but not convertible gives nothing.
std::optional<qint64> optionalNumber(const QRegularExpression &pattern, const QString &text, int base, qint64 max)
{
    const std::optional<QString> digits = capture(pattern, text);
    if (!digits)
        return 0;
    return toNumber(*digits, base, max);
}

// A key's number that must be present.
std::optional<qint64> requiredNumber(const QRegularExpression &pattern, const QString &text, int base, qint64 max)
{
    const std::optional<QString> digits = capture(pattern, text);
    if (!digits)
        return std::nullopt;
    return toNumber(*digits, base, max);
}

QString checksumKind(const QString &value)
{
    if (value.contains(QLatin1String("READ"), Qt::CaseInsensitive))
        return QStringLiteral("READ");
    if (value.contains(QLatin1String("32")))
        return QStringLiteral("CRC32");
    return QStringLiteral("READ");
}

// "12_34_A5" into its bytes; nothing when a piece is not one hexadecimal byte.
std::optional<QByteArray> resetCodeBytes(const QString &value)
{
    QByteArray code;
    for (const QString &piece : value.split(QLatin1Char('_'))) {
        const std::optional<qint64> byte = toNumber(piece, 16, ByteMax);
        if (!byte)
            return std::nullopt;
        code.append(char(*byte));
    }
    return code;
}

// Where each page's entry starts, by the page number's decimal text: the first "Name = Page"
// of the text followed by that number. The match is by text, so "Page10" also names page 1
// when it comes first. An entry runs to the next "["; a name after the last "[" opens none.
QHash<QString, int> pageEntries(const QString &text)
{
    static const QRegularExpression name = exactPattern(R"(Name\s*=\s*Page(\d+))");
    static const int pageDigits = QString::number(PageMax).size();
    const int lastBracket = text.lastIndexOf(QLatin1Char('['));
    QHash<QString, int> entries;
    QRegularExpressionMatchIterator names = name.globalMatch(text);
    while (names.hasNext()) {
        const QRegularExpressionMatch m = names.next();
        if (m.capturedStart() > lastBracket)
            break;
        const QStringRef digits = m.capturedRef(1);
        for (int length = 1; length <= std::min(digits.size(), pageDigits); ++length) {
            const QString number = digits.left(length).toString();
            if (!entries.contains(number))
                entries.insert(number, m.capturedStart());
        }
    }
    return entries;
}

// Every place where a key occurs in the text, in text order, with the digits it takes.
class KeyPlaces
{
public:
    KeyPlaces(const QRegularExpression &pattern, const QString &text)
    {
        QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            places.push_back({m.capturedStart(), m.captured(1)});
        }
    }

    // The digits of the key's first place in [from, to), or nothing.
    std::optional<QString> first(int from, int to) const
    {
        const auto at = std::lower_bound(places.begin(), places.end(), from,
                                         [](const Place &place, int position) { return place.start < position; });
        if (at == places.end() || at->start >= to)
            return std::nullopt;
        return at->digits;
    }

private:
    struct Place {
        int start;
        QString digits;
    };
    std::vector<Place> places;
};

struct PageEntry {
    quint32 index;
    quint32 address;
    int size;
};

// The page entries' keys of a whole file. A key's pattern holds no "[", so the first place at or
// after an entry's start and before the "[" that ends it is the first place inside the entry.
class PageKeys
{
public:
    explicit PageKeys(const QString &text)
        : text(text), index(indexPattern(), text), address(addressPattern(), text), size(sizePattern(), text)
    {}

    // The entry that starts at `start`; nothing when a key is missing or out of range.
    std::optional<PageEntry> entry(int start) const
    {
        const int end = text.indexOf(QLatin1Char('['), start);
        const std::optional<qint64> indexValue = number(index.first(start, end), AddressMax);
        const std::optional<qint64> addressValue = number(address.first(start, end), AddressMax);
        const std::optional<qint64> sizeValue = number(size.first(start, end), IntMax);
        if (!indexValue || !addressValue || !sizeValue)
            return std::nullopt;
        return PageEntry{quint32(*indexValue), quint32(*addressValue), int(*sizeValue)};
    }

private:
    static const QRegularExpression &indexPattern()
    {
        static const QRegularExpression pattern = exactPattern(R"(Index\s*=\s*)" + HexValue);
        return pattern;
    }
    static const QRegularExpression &addressPattern()
    {
        static const QRegularExpression pattern = exactPattern(R"(Address\s*=\s*)" + HexValue);
        return pattern;
    }
    static const QRegularExpression &sizePattern()
    {
        static const QRegularExpression pattern = exactPattern(R"(Size\s*=\s*)" + HexValue);
        return pattern;
    }
    static std::optional<qint64> number(const std::optional<QString> &digits, qint64 max)
    {
        return digits ? toNumber(*digits, 16, max) : std::nullopt;
    }

    const QString &text;
    KeyPlaces index;
    KeyPlaces address;
    KeyPlaces size;
};

} // namespace

bool GetProduct(const QString &text, MyTarnmap &Info)
{
    static const QRegularExpression name = productPattern(R"(Name\s*=\s*(\S+))");
    static const QRegularExpression packetSize = productPattern(R"(PacketSize\s*=\s*)" + HexValue);
    static const QRegularExpression ack = productPattern(R"(\sACK\w*\s*=\s*)" + HexValue);
    static const QRegularExpression start = productPattern(R"(Start\s*=\s*)" + HexValue);
    static const QRegularExpression certification = productPattern(R"(Certification\s*=\s*HASH)");
    static const QRegularExpression powerDown = productPattern(R"(RESET\s*=\s*POWER_DOWN\s)");
    static const QRegularExpression software = productPattern(R"(RESET\s*=\s*SOFTWARE\s)");
    static const QRegularExpression resetCode = productPattern(R"(SOFTWARE_RESET_CODE\s*=\s*(\w+)\s)");
    static const QRegularExpression resetDelay = productPattern(R"(RESET_DELAY_MS\s*=\s*(\d+)\s)");
    static const QRegularExpression goApp = productPattern(R"(GO_APP\s*=\s*1)");
    static const QRegularExpression goBootloader = productPattern(R"(GO_BOOTLOADER\s*=\s*1)");
    static const QRegularExpression checksum = productPattern(R"(CHECKSUM\s*=\s*(\S+))");

    const std::optional<QString> section = productSection(text);
    if (!section)
        return true;

    const std::optional<qint64> packetValue = optionalNumber(packetSize, *section, 16, IntMax);
    const std::optional<qint64> ackValue = optionalNumber(ack, *section, 16, ByteMax);
    const std::optional<qint64> startValue = optionalNumber(start, *section, 16, ByteMax);
    const std::optional<qint64> delayValue = optionalNumber(resetDelay, *section, 10, IntMax);
    if (!packetValue || !ackValue || !startValue || !delayValue)
        return false;
    QByteArray code;
    if (const std::optional<QString> codeText = capture(resetCode, *section)) {
        const std::optional<QByteArray> bytes = resetCodeBytes(*codeText);
        if (!bytes)
            return false;
        code = *bytes;
    }

    Info.Name = capture(name, *section).value_or(QString());
    Info.PacketSize = int(*packetValue);
    Info.ACK = int(*ackValue);
    Info.Start = int(*startValue);
    Info.Certification = section->contains(certification);
    if (section->contains(powerDown))
        Info.SetVoltage = QStringLiteral("POWER_DOWN");
    if (section->contains(software))
        Info.SetVoltage = QStringLiteral("SOFTWARE");
    Info.ResetCode = code;
    Info.ResetDelayMs = int(*delayValue);
    Info.SupportApp = section->contains(goApp);
    Info.SupportBootloader = section->contains(goBootloader);
    if (const std::optional<QString> kind = capture(checksum, *section))
        Info.Checksum = checksumKind(*kind);
    return true;
}

bool GetBank(const QString &text, MyTarnmap &Info)
{
    static const QRegularExpression bank(R"(\[Bank\d+\](.*?)(?=\[))", QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression startPage = exactPattern(R"(StartPage\s*=\s*(\d+))");
    static const QRegularExpression endPage = exactPattern(R"(EndPage\s*=\s*(\d+))");

    QList<int> startPages;
    QList<int> endPages;
    QRegularExpressionMatchIterator banks = bank.globalMatch(text);
    while (banks.hasNext()) {
        const QString section = banks.next().captured(1);
        const std::optional<qint64> first = requiredNumber(startPage, section, 10, PageMax);
        const std::optional<qint64> last = requiredNumber(endPage, section, 10, PageMax);
        if (!first || !last)
            return false;
        startPages.append(int(*first));
        endPages.append(int(*last));
    }

    const QHash<QString, int> entries = pageEntries(text);
    const PageKeys keys(text);
    QHash<int, std::optional<PageEntry>> read; // banks may share a start page
    QList<quint32> addresses;
    QList<quint32> indexes;
    int pageSize = Info.PageSize;
    for (int page : qAsConst(startPages)) {
        auto known = read.find(page);
        if (known == read.end()) {
            const auto found = entries.find(QString::number(page));
            known = read.insert(page, found == entries.end() ? std::nullopt : keys.entry(*found));
        }
        if (!*known)
            return false;
        indexes.append((*known)->index);
        addresses.append((*known)->address);
        pageSize = (*known)->size;
    }

    Info.StartPages = startPages;
    Info.EndPages = endPages;
    Info.StartHexAddresses = addresses;
    Info.EraseStartIndex = indexes;
    Info.PageSize = pageSize;
    return true;
}

QList<MyTarnmap> GetTarnmapInfo(const QString &path)
{
    QList<MyTarnmap> infos;
    const QStringList entries = QDir(path).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (!entry.endsWith(QLatin1String("map")))
            continue;
        const std::optional<QString> text = readUtf8(path + QDir::separator() + entry);
        MyTarnmap Info;
        if (text && GetProduct(*text, Info) && GetBank(*text, Info))
            infos.append(Info);
    }
    return infos;
}
