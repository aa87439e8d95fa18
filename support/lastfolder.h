#pragma once
// Where the program's file dialogs start: each kind of file remembers the folder its last file
// was chosen in, in the settings file, so that a dialog opens where the user last worked with
// that kind.

#include <QString>

enum class FileKind {
    Text,        // received text and logs of the terminal pages
    CanLog,      // the CAN page's frame lists and logs
    Export,      // the stream pages' exports (CSV, VCD)
    Spreadsheet, // the power monitor's workbooks
    Hex,         // HEX images of the bootloader programmers, opened and read back
    FlashImage,  // the files written into the SPI flash
};

namespace lastfolder {

// The folder a dialog for that kind of file starts in: the folder of the last file of that kind
// chosen while it still exists, else the program's writable folder.
QString Folder(FileKind kind);
// `path`, a file just chosen in a dialog, names the folder the next dialog of its kind starts in.
void Remember(FileKind kind, const QString &path);
// Takes over a folder that an older settings file kept elsewhere (per page), unless the kind
// already has one.
void Adopt(FileKind kind, const QString &folder);

} // namespace lastfolder
