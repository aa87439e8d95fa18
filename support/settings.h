#pragma once
// The settings file "config_ini" beside the program, and the names of its keys.

#include "support/runfolder.h"

#include <QDir>
#include <QSettings>

namespace settings {

// Opens "config_ini" (INI format) in the program's writable folder.
inline QSettings open()
{
    return QSettings(QDir(runfolder::WritableFolder()).filePath(QStringLiteral("config_ini")), QSettings::IniFormat);
}

// The word the adapter's application requires with "?U" before it restarts in its loader.
inline const char *const GuardWord = "Update/guard_word";
inline const char *const DefaultGuardWord = "5AA5C33C";

} // namespace settings
