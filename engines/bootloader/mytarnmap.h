#pragma once
// One target chip as its chip map file describes it, and the reader of those files.
//
// A chip map file is UTF-8 text cut into sections by headers in square brackets. The reader
// does not go line by line: it cuts each section out of the text (from the end of its header to
// the next "[" anywhere later), finds every key by pattern inside it, gives absent keys their
// defaults and ignores everything else. A file whose required values are missing or cannot be
// converted is left out of the chip list without a message.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct MyTarnmap {
    QString Name;                          // shown in the chip combo box; empty counts as no chip
    int ACK = 0;                           // the bootloader's acknowledge byte
    int PacketSize = 0;                    // image bytes per program or read packet
    int Start = 0;                         // start byte named by the file (kept, not sent)
    std::optional<bool> Certification;     // unset without a readable [Product] section
    QString SetVoltage;                    // "", "POWER_DOWN" or "SOFTWARE": the reset method
    QByteArray ResetCode;                  // written to the target to make it reset itself
    int ResetDelayMs = 0;                  // pause after writing the reset code
    std::optional<bool> SupportApp;        // the bootloader can jump to the application
    std::optional<bool> SupportBootloader; // the bootloader can jump back into itself
    QList<int> StartPages;                 // first page of each bank, banks in file order
    QList<int> EndPages;                   // last page of each bank
    QList<quint32> StartHexAddresses;      // address of each bank's first page
    QList<quint32> EraseStartIndex;        // the Index of each bank's first page (kept)
    int PageSize = 0;                      // one flash page; the last bank's entry decides
    QString Checksum;                      // "", "READ" or "CRC32" (kept)
};

// Every readable chip map file ("*map") of the folder, sorted by file name. Unreadable files,
// files that are not UTF-8, files missing a required value and files with a reset code piece
// that is not one hexadecimal byte are left out; the others are still read.
QList<MyTarnmap> GetTarnmapInfo(const QString &path);

// The two readers below take the text of one chip map file, which the listing reads once; each
// takes time linear in the text's length, whatever the number of banks.

// Fills the [Product] fields of Info. Without a [Product] section nothing changes.
// False when the section holds a value that cannot be converted.
bool GetProduct(const QString &text, MyTarnmap &Info);

// Fills the bank lists, StartHexAddresses, EraseStartIndex and PageSize of Info.
// False when a bank lacks StartPage or EndPage, a bank's start page has no page entry, or an
// entry lacks Index, Address or Size.
bool GetBank(const QString &text, MyTarnmap &Info);
