#pragma once
// The adapter's firmware as an Intel HEX file: the flat image that is written into the
// adapter, and the 32-bit check value the adapter verifies after the transfer.

#include <QByteArray>
#include <QList>
#include <QString>

// What GetHexData read from a file. A file that could not be read, or that cannot be an image
// of the adapter's flash, has an error text and no data. Records that failed their check are
// left out of the image and listed by line.
struct HexImage {
    // The bytes from the start address on, each at its full 32-bit address less the start
    // address; gaps are filled with 0xFF and the end is padded with 0xFF to whole words.
    QByteArray data;
    // 1-based line numbers of the records left out because they were bad.
    QList<int> bad_lines;
    // Why the file could not be read or cannot be written into the adapter; empty otherwise.
    QString error;

    // Only a complete, non-empty image may be written into an adapter.
    bool usable() const { return error.isEmpty() && bad_lines.isEmpty() && !data.isEmpty(); }
};

// Reads the HEX file at path into the image that begins at start_address and may hold at most
// flash_size bytes (a multiple of 4). Data records are placed by their full address: the base
// of the last extended address record (segment × 16 of a "02", the upper 16 bits of a "04"),
// 0 before the first, plus the record's own address (inside the segment's 64 KiB under a "02"). Records below the start address that come before the
// image are skipped. The file is refused (error set, no data) at the first data record that
// goes back below the end of the one before it, that crosses the start address, or that ends
// beyond flash_size; and when no data lies at or above the start address. The image never
// grows beyond flash_size, whatever the file says. Records with a wrong checksum or a
// malformed shape are reported on standard error ("checksum failed!" followed by the record's
// bytes, or by its line when that holds no hex digit pairs) and in bad_lines.
HexImage GetHexData(const QString &path, quint32 start_address, quint32 flash_size);

// CRC-32 with the polynomial 0x04C11DB7 over the image's little-endian 32-bit words, start value
// 0xFFFFFFFF, most significant bit first, no reflection and no final XOR. A partial last word
// counts as padded with 0xFF, as GetHexData pads the image.
quint32 GetCheckValue(const QByteArray &image);
