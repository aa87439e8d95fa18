/*
 * Gives each test a throwaway folder that is both the process's working directory and the
 * program's run folder, and writes Intel HEX text for test firmware. Workdir switches both in its
 * constructor and undoes them in its destructor, so its lifetime bounds the switch. HexText drives
 * HexRecord, which builds each record and its checksum.
 */
#include "scenario.h"

#include "session/runfolder.h"

#include <QDir>
#include <QFile>

// The old working directory is captured in the initializer list, before the body changes it, so
// the destructor can go back to it.
Workdir::Workdir() : previous(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
    runfolder::Set(dir.path());
}

Workdir::~Workdir()
{
    // Clears the run folder before restoring the working directory, which undoes the constructor's
    // two steps in reverse order.
    runfolder::Set(QString());
    QDir::setCurrent(previous);
}

void Workdir::makeHexFolder()
{
    QDir(dir.path()).mkdir(QStringLiteral("HexFile"));
}

void Workdir::copyRunFolderFirmware()
{
    makeHexFolder();
    const QDir source(QStringLiteral(TAVRIK_RUN_DIR "/HexFile"));
    for (const QString &name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), filePath(QStringLiteral("HexFile/") + name));
}

QByteArray HexRecord(quint8 type, quint16 address, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    quint8 sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    // The checksum is the two's complement of the byte sum, so all bytes of the record add to
    // zero. For an end record (type 01, address 0, no data) the bytes are 00 00 00 01, the sum is
    // 1, the checksum is FF, and the line is ":00000001FF".
    bytes.append(char(quint8(-sum)));
    return ":" + bytes.toHex().toUpper();
}

QByteArray HexText(quint32 address, const QByteArray &bytes)
{
    QByteArray text;
    // No address has upper bits of 0xFFFFFFFF, so the first chunk always starts with an "04"
    // record.
    quint32 upper = 0xFFFFFFFF;
    for (int at = 0; at < bytes.size(); at += 16) {
        const quint32 a = address + quint32(at);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            text += HexRecord(0x04, 0, QByteArray(1, char(upper >> 8)) + char(upper & 0xFF)) + "\n";
        }
        // A data record carries only the low 16 bits of the address; the upper 16 come from the
        // last "04" record.
        text += HexRecord(0x00, quint16(a), bytes.mid(at, 16)) + "\n";
    }
    return text + HexRecord(0x01, 0, {}) + "\n";
}

bool WriteFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
