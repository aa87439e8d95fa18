#pragma once
// The target image of the bootloader programmers: an Intel HEX file turned into one piece per
// flash bank that it touches, each tested against its bank, filled up to whole words and
// translated into the flash pages to erase; and the writer that turns bytes read back from a
// chip into an Intel HEX text. Both programmer dialogs use this one copy.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct MyTarnmap;

// The flash geometry the image is built against, copied from the chosen chip's record.
// Bank b spans pages startpage[b] to sumpagecount[b]; its first page lies at
// start_address_tarnmap[b]; every page holds singlepagecount bytes.
struct ChipGeometry {
    QList<quint32> start_address_tarnmap;
    QList<int> startpage;
    QList<int> sumpagecount;
    int singlepagecount = 0;

    static ChipGeometry FromTarnmap(const MyTarnmap &chip);

    int bankCount() const;
    qint64 windowStart(int b) const;
    // The first byte of the bank's last page (inclusive).
    qint64 windowEnd(int b) const;
    qint64 bankSize(int b) const;
};

class TargetImage
{
public:
    // One entry per piece, in piece order.
    QStringList HexStartAddress;    // the piece's start as eight upper-case hex digits
    QList<QByteArray> hex_buf;      // the piece's bytes, filled with 0xFF to a multiple of 4
    QList<int> bank;                // the bank whose pass created the piece
    QList<int> listlength;          // hex_buf[i].size()
    qint64 sumlistLength = 0;       // all pieces together; the programmers' progress base
    QByteArray ExtentstEraseBuffer; // every page the pieces touch: high byte, low byte
    QList<quint32> checkvalue;      // CRC-32 of each filled piece (the CAN verify compares it)
    // Empty, or the one warning that names the address ranges of the file's data outside every
    // bank (option bytes, another memory), which the image leaves out: the first three in
    // address order, then how many there are when there are more.
    QString warning;

    // Reads the HEX file and builds the whole image, or leaves nothing and gives the refusal.
    // Every data record that lies in a bank goes into that bank's piece, whatever its place in
    // the file; a piece runs from its bank's lowest data byte to its highest, gaps filled with
    // 0xFF, and pieces come in bank order. Refused: "Hex文件地址不合法!" (no data in any bank, or
    // a record reaching into a bank from below it), "Hex文件长度不合法!" (a record running past
    // its bank's end, or a piece that its word fill takes past it), records that overlap, and
    // files that are unreadable, oversized, malformed or hold a data or extended address
    // record that fails its checksum (also named on standard output: "checksum failed!" and
    // the record's bytes). Nothing is shown here: the "Hex文件" button of a programmer dialog
    // shows the refusal in a warning box titled "提示" and empties its path field, and shows
    // the image's warning before it uses the image.
    static std::optional<TargetImage> Load(const QString &path, const ChipGeometry &geometry, QString &error);

    // The standard CRC-32 (zlib, ISO-HDLC) of the bytes.
    static quint32 Crc32(const QByteArray &bytes);

    // The Intel HEX text of pieces given as start-address texts and their bytes; empty when the
    // lists differ in length or a start text is not a hexadecimal address. Every record ends
    // with its record checksum.
    static QString GetHex(const QStringList &starts, const QList<QByteArray> &data);
    // Writes a HEX text with the platform's line ends, under a temporary name that is then
    // renamed; false (and the file as it was) when it cannot be written.
    static bool SaveHex(const QString &path, const QString &hex_str);
};
