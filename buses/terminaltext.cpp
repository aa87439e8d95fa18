/*
 * Turns the send text into bytes and received bytes into display text for the terminals. The
 * encodings table ties each Encoding value to a codec name by its index; Latin-1 has no codec and
 * is handled by hand. ReceiveDecoder keeps a stateful QTextDecoder, so a multi-byte character
 * split across two blocks comes out whole; changing the encoding or calling reset starts a fresh
 * decoder.
 */
#include "buses/terminal.h"

#include "link/protocol.h"

#include <QTextCodec>

// The terminals' text on its own: what the send text becomes and how received bytes are shown.
namespace terminal {

// The order must follow enum Encoding, because CodecOf indexes this table by its value.
const std::array<EncodingChoice, 3> encodings{{
    {"Latin-1", nullptr},
    {"UTF-8", "UTF-8"},
    {"GB18030", "GB18030"},
}};

namespace {
QTextCodec *CodecOf(Encoding encoding)
{
    const char *name = encodings[size_t(encoding)].codec;
    // Null for Latin-1, and also when Qt has no codec of that name; sending and showing then take
    // the Latin-1 path.
    return name ? QTextCodec::codecForName(name) : nullptr;
}
} // namespace

SendBytes SendTextBytes(const QString &text, bool hex, bool new_line, Encoding encoding)
{
    SendBytes result;
    if (hex) {
        if (!IsRightHex(text)) {
            result.ok = false;
            return result;
        }
        // Hex text ignores the encoding: the digits become bytes through Latin-1.
        result.bytes = HexStr2Str(text).toLatin1();
    } else if (QTextCodec *codec = CodecOf(encoding)) {
        if (!codec->canEncode(text)) {
            result.ok = false;
            return result;
        }
        result.bytes = codec->fromUnicode(text);
    } else {
        result.bytes.reserve(text.size() + 2);
        for (QChar c : text) {
            // One character above 255 refuses the whole text with no bytes: "aé" sends 61 E9, but
            // "a€" (U+20AC) is refused.
            if (c.unicode() > 255) {
                result.ok = false;
                result.bytes.clear();
                return result;
            }
            result.bytes.append(char(c.unicode()));
        }
    }
    // The line end is appended in all three modes, hex included.
    if (new_line)
        result.bytes.append("\r\n");
    return result;
}

QString DisplayText(const QByteArray &bytes, bool hex)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    if (hex) {
        // Three characters per byte with a trailing space: byte 0xC8 gives digits[12], digits[8],
        // then a blank, "C8 ".
        text.resize(bytes.size() * 3);
        QChar *out = text.data();
        for (char c : bytes) {
            const quint8 b = quint8(c);
            *out++ = QLatin1Char(digits[b >> 4]);
            *out++ = QLatin1Char(digits[b & 15]);
            *out++ = QLatin1Char(' ');
        }
        return text;
    }
    text.reserve(bytes.size());
    for (char c : bytes) {
        const quint8 b = quint8(c);
        if (b == 0)
            continue;
        text.append(b >= 128 ? QLatin1Char('?') : QLatin1Char(char(b)));
    }
    return text;
}

QString TimeStamp(const QDateTime &now)
{
    return QLatin1Char('[') + now.toString(QStringLiteral("yyyy.MM.dd-HH:mm:ss")) + QLatin1Char(']');
}

ReceiveDecoder::ReceiveDecoder() = default;
ReceiveDecoder::~ReceiveDecoder() = default;

void ReceiveDecoder::setEncoding(Encoding encoding)
{
    current = encoding;
    reset();
}

void ReceiveDecoder::reset()
{
    QTextCodec *codec = CodecOf(current);
    decoder.reset(codec ? codec->makeDecoder() : nullptr);
}

QString ReceiveDecoder::text(const QByteArray &bytes, bool hex)
{
    // Hex output skips the decoder, which keeps any pending partial character; the page sets the
    // encoding again on a hex toggle, and that resets it.
    if (hex || !decoder)
        return DisplayText(bytes, hex);
    QString text = decoder->toUnicode(bytes);
    // NUL characters are dropped, as DisplayText drops 0 bytes.
    text.remove(QChar(0));
    return text;
}

} // namespace terminal
