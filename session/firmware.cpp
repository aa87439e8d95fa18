#include "session/firmware.h"

#include "link/protocol.h"

#include <QDir>

#include <array>

namespace {
// The adapter's flash as the loader lets the application use it: Tavrik's 1 MiB from
// 0x08000000 with the loader in the 128 KiB below the application; 512 KiB from address 0 on
// the later models.
const std::array<AdapterModel, 3> models{{
    {"0.1.1.0", "Tavrik", "Tavrik", "08020000", 0x08100000, true},
    {"0.1.2.0", "Orvel", "Orvel_64", "00000000", 0x00080000, false},
    {"0.1.3.0", "TAVRIK2", "TAVRIK2_100", "00000000", 0x00080000, false},
}};

// The value after the keyword: up to the next blank or line end, or to the end of the text,
// with the NUL bytes dropped: they may stand between its characters and fill the report after
// the text, wherever the field stands.
QByteArray fieldValue(const QByteArray &text, const char *keyword, bool *found)
{
    const int at = text.indexOf(keyword);
    *found = at >= 0;
    QByteArray value;
    if (at < 0)
        return value;
    for (int i = at + int(qstrlen(keyword)); i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\r' || c == '\n')
            break;
        if (c != '\0')
            value.append(c);
    }
    return value;
}
} // namespace

VersionReply ParseVersionReply(const QByteArray &text)
{
    VersionReply reply;
    bool found = false;
    reply.boot = QString::fromLatin1(fieldValue(text, "BOOT", &reply.has_boot));
    reply.app = QString::fromLatin1(fieldValue(text, "APP", &reply.has_app));
    reply.psn = QString::fromLatin1(fieldValue(text, "PSN", &found));
    return reply;
}

quint32 AdapterModel::startAddress() const
{
    return QByteArray(start).toUInt(nullptr, 16);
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
    QString version = fileName.left(fileName.lastIndexOf('.'));
    version.remove(' ');
    version.remove(key);
    version.remove('V');
    return version;
}

QByteArray UpdateStartLine(const char *start, int length)
{
    return QByteArray("?W 0x") + start + " 0x" + protocol::HexCount(length / 4) + " \r\n";
}

QByteArray CheckValueBytes(quint32 checkValue)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(checkValue >> (8 * i));
    return bytes;
}
