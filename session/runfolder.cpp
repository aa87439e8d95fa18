/*
 * Keeps the chosen run folder in one file-scope string, empty until Set is called. Path falls back
 * to the working directory while it is empty, and the writable and logging folders are both
 * derived from Path.
 */
#include "session/runfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString current_folder;
const QString marker = QStringLiteral("Images");
} // namespace

namespace runfolder {

QString Locate(const QString &exe_dir)
{
    const QDir beside(exe_dir);
    if (beside.exists(marker))
        return beside.absolutePath();
    // The marker beside the executable wins. Otherwise ../share/tavrik relative to exe_dir is
    // tried, and canonicalPath resolves the "..". With neither, exe_dir is returned even though it
    // lacks the marker.
    const QDir installed(beside.absoluteFilePath(QStringLiteral("../share/tavrik")));
    if (installed.exists(marker))
        return installed.canonicalPath();
    return beside.absolutePath();
}

QString Path()
{
    return current_folder.isEmpty() ? QDir::currentPath() : current_folder;
}

void Set(const QString &folder)
{
    current_folder = folder;
}

QString FilePath(const QString &name)
{
    return QDir(Path()).filePath(name);
}

QString WritableFolder()
{
    // With no folder set, this tests the working directory. The fallback folder is created on each
    // call so that callers can write into it at once.
    if (QFileInfo(Path()).isWritable())
        return Path();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder;
}

QString LoggingFolder()
{
    const QString folder = QDir(WritableFolder()).filePath(QStringLiteral("logging"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace runfolder
