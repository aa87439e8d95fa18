/*
 * Keeps one last-used folder per file kind in the settings, each under its own key in one group.
 * Folder reads the remembered folder and falls back to the writable run folder when none is stored
 * or the stored one is no longer a directory. Remember stores the folder of a chosen file. Adopt
 * seeds a folder only where nothing is stored yet.
 */
#include "support/lastfolder.h"

#include "session/settings.h"

#include <QFileInfo>

namespace {
QString Key(FileKind kind)
{
    const char *name = "";
    switch (kind) {
    case FileKind::Text:
        name = settings::lastfolder::Text;
        break;
    case FileKind::CanLog:
        name = settings::lastfolder::CanLog;
        break;
    case FileKind::Export:
        name = settings::lastfolder::Export;
        break;
    case FileKind::Spreadsheet:
        name = settings::lastfolder::Spreadsheet;
        break;
    case FileKind::Hex:
        name = settings::lastfolder::Hex;
        break;
    case FileKind::FlashImage:
        name = settings::lastfolder::FlashImage;
        break;
    }
    // Each key is the group name and the kind's name joined by a slash.
    return QLatin1String(settings::LastFolderGroup) + QLatin1Char('/') + QLatin1String(name);
}
} // namespace

namespace lastfolder {

QString Folder(FileKind kind)
{
    const QString folder = settings::open().value(Key(kind)).toString();
    // A stored folder that was deleted, or that now names a file, falls back to the run folder.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return runfolder::WritableFolder();
}

void Remember(FileKind kind, const QString &path)
{
    if (!path.isEmpty())
        settings::open().setValue(Key(kind), QFileInfo(path).absolutePath());
}

void Adopt(FileKind kind, const QString &folder)
{
    QSettings file = settings::open();
    // Writes only when the kind has no key yet, so a folder the user already chose is never
    // replaced. An empty folder is ignored.
    if (!folder.isEmpty() && !file.contains(Key(kind)))
        file.setValue(Key(kind), folder);
}

} // namespace lastfolder
