#pragma once
// The settings file "config_ini" in the working directory, and the names of its keys.

#include <QSettings>

namespace settings {

// Opens "config_ini" (INI format) in the current working directory.
inline QSettings open()
{
    return QSettings(QStringLiteral("config_ini"), QSettings::IniFormat);
}

// The word the adapter's application requires with "?U" before it restarts in its loader.
inline const char *const GuardWord = "Update/guard_word";
inline const char *const DefaultGuardWord = "5AA5C33C";

} // namespace settings
