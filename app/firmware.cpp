/*
 * Helpers for the firmware check. They parse a version reply into its BOOT, APP and PSN fields and
 * map the BOOT value to a known adapter model. They also find the model's .hex file in a folder,
 * read a version out of that file's name, and build the pieces of an update write command.
 */
#include "app/firmware.h"

#include "link/protocol.h"

#include <QDir>

#include <array>

namespace {
const std::array<AdapterModel, 3> models{{
    {"0.1.1.0", "Tavrik", "Tavrik", "08020000", true},
    {"0.1.2.0", "Orvel", "Orvel_64", "00000000", false},
    {"0.1.3.0", "TAVRIK2", "TAVRIK2_100", "00000000", false},
}};

// The value after the keyword up to the next blank (or the end of the text).
QByteArray fieldValue(const QByteArray &text, const char *keyword, bool *found)
{
    const int at = text.indexOf(keyword);
    *found = at >= 0;
    if (at < 0)
        return {};
    const int from = at + int(qstrlen(keyword));
    const int blank = text.indexOf(' ', from);
    QByteArray value = text.mid(from, blank < 0 ? -1 : blank - from);
    const int fill = value.indexOf('\0');
    return blank < 0 && fill >= 0 ? value.left(fill) : value;
}
} // namespace

VersionReply ParseVersionReply(const QByteArray &text)
{
    VersionReply reply;
    bool found = false;
    reply.boot = QString::fromLatin1(fieldValue(text, "BOOT", &reply.has_boot));
    QByteArray app = fieldValue(text, "APP", &reply.has_app);
    // Every NUL inside the APP value is removed, not only trailing ones.
    app.replace('\0', QByteArray());
    reply.app = QString::fromLatin1(app);
    reply.psn = QString::fromLatin1(fieldValue(text, "PSN", &found));
    return reply;
}

const AdapterModel *ModelByBoot(const QString &boot)
{
    for (const AdapterModel &m : models) {
        if (boot == QLatin1String(m.boot))
            return &m;
    }
    return nullptr;
}

QStringList GetFileName(const QString &folder)
{
    QStringList files;
    const QStringList entries = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : entries) {
        // Matching is case-sensitive and in name order, so HexFileOfModel returns the
        // alphabetically first file containing the key.
        if (name.endsWith(QLatin1String(".hex")))
            files.append(name);
    }
    return files;
}

QString HexFileOfModel(const QStringList &files, const QString &key)
{
    for (const QString &name : files) {
        if (name.contains(key))
            return name;
    }
    return {};
}

QString HexFileVersion(const QString &fileName, const QString &key)
{
    // Strips the extension, spaces, the key and every 'V': "Tavrik V1.2.3.hex" with key "Tavrik"
    // gives "1.2.3".
    QString version = fileName.left(fileName.lastIndexOf('.'));
    version.remove(' ');
    version.remove(key);
    version.remove('V');
    return version;
}

QByteArray UpdateStartLine(const char *start, int length)
{
    // The count is the length in 4-byte words, formatted by protocol::HexCount: 1024 bytes give
    // 256 words.
    return QByteArray("?W 0x") + start + " 0x" + protocol::HexCount(length / 4) + " \r\n";
}

QByteArray CheckValueBytes(quint32 checkValue)
{
    // Little-endian: 0x11223344 gives the bytes 44 33 22 11.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(checkValue >> (8 * i));
    return bytes;
}
