#pragma once
// The pieces of the adapter firmware check that need no window: the fields of the "!V" reply,
// the adapter models, the firmware files in "HexFile" and the frames of an update.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct VersionReply {
    bool has_boot = false;
    bool has_app = false;
    QString boot; // boot loader version: tells the model
    QString app;  // running application version, NUL bytes dropped
    QString psn;  // serial number
};

// Reads the "BOOT", "APP" and "PSN" fields of a "!V" reply text (bytes 1 ... 64): each keyword
// is searched anywhere, its value follows directly and ends at the next blank, at the line end
// or at the end of the text; NUL bytes inside it are dropped.
VersionReply ParseVersionReply(const QByteArray &text);

struct AdapterModel {
    const char *boot;  // boot version that names the model
    const char *name;  // "Tavrik", "Orvel", "TAVRIK2"
    const char *key;   // model key in firmware file names
    const char *start; // application start address, eight hex digits
    quint32 flash_end; // first address past the adapter's flash
    bool is_tavrik;    // the first model has no UART pin inversion

    quint32 startAddress() const;
    // The largest image the adapter takes: from the start address to the end of its flash.
    quint32 flashSize() const { return flash_end - startAddress(); }
};

// The model with this boot version, or nullptr.
const AdapterModel *ModelByBoot(const QString &boot);

// The entries of the folder whose extension is exactly ".hex", sorted by name.
QStringList GetFileName(const QString &folder);

// The first of the files whose name holds the model key, or the empty text.
QString HexFileOfModel(const QStringList &files, const QString &key);

// The version of a firmware file: its name without extension, blanks, the model key and every
// "V" ("Tavrik V1.0.3.2.hex" gives "1.0.3.2").
QString HexFileVersion(const QString &fileName, const QString &key);

// "?W 0x<start> 0x<words> \r\n" announcing an image of `length` bytes.
QByteArray UpdateStartLine(const char *start, int length);

// The four bytes of the check value as the final frame carries them, least significant first.
QByteArray CheckValueBytes(quint32 checkValue);
