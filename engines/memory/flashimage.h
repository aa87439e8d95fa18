#pragma once
// The flash file image: an index of 64-byte slots at the start of the flash, one record per file
// (data address and length, big-endian, then the file's name and a zero byte), and the files'
// bytes back to back from the end of the index space on.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace spiflash {

constexpr int SlotSize = 64;
constexpr int NameMax = 50; // bytes of a file name in its record

// The index space choices of "索引空间", in order.
struct IndexSpace {
    const char *label;
    int bytes;
};
extern const IndexSpace indexSpaces[2];

// A record: address, length, the name's bytes (UTF-8) and 0x00. Empty when the name is longer
// than NameMax bytes.
QByteArray IndexRecord(quint32 address, quint32 length, const QString &name);
// The file list line: "0:    C:/img/logo.bin    size:2048Byte(2KB)".
QString FileListLine(int position, const QString &path, qint64 size);
// Whole kibibytes, halves to even.
qint64 RoundedKB(qint64 size);

// The files chosen for the flash.
struct FlashImage {
    int data_start = 1024; // the index space in force when the files were chosen
    QList<QByteArray> records;
    QByteArray data; // the accepted files' bytes, in order
    QStringList lines;

    bool isEmpty() const { return records.isEmpty(); }
    // The index area with its records, the unused bytes erased (0xFF).
    QByteArray IndexArea() const;
};

// The outcome of a file choice: the image and the messages to show, in order. `accepted` is
// false when the choice was refused as a whole (the earlier choice then stays).
struct FileChoice {
    bool accepted = true;
    FlashImage image;
    QStringList messages;
};

// Builds the image from the chosen paths. Each file's size is checked before it is read, so a
// set that cannot fit the address space is refused without loading it.
FileChoice ChooseFiles(const QStringList &paths, int index_space);

} // namespace spiflash
