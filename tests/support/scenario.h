#pragma once
// Small building blocks for tests that run the program in a folder of their own.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder, made the working directory and the run folder for the life of the object.
class Workdir
{
public:
    Workdir();
    ~Workdir();
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }
    // Makes the "HexFile" folder, empty.
    void makeHexFolder();
    // Copies the build's firmware files into "HexFile".
    void copyRunFolderFirmware();

private:
    QTemporaryDir dir;
    QString previous;
};

// One Intel HEX record line with its checksum, upper-case digits, no line end.
QByteArray HexRecord(quint8 type, quint16 address, const QByteArray &data);
// Intel HEX text for `bytes` at `address`: an "04" record, 16-byte "00" records, the end.
QByteArray HexText(quint32 address, const QByteArray &bytes);
// Writes text to a file, creating or replacing it; false on failure.
bool WriteFile(const QString &path, const QByteArray &text);
