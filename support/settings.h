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

// The adapter chosen last among several (its serial number, or its path without one).
inline const char *const ChosenAdapter = "Device/chosen_adapter";
// Whether an adapter unplugged while open is opened again when it is plugged back in.
inline const char *const Reconnect = "Device/reconnect";

// The bootloader programmers' keys, one of each per bus: "I2C_path", "SPI_Hex_path", ...
inline QString BootKey(const QString &bus, const char *name)
{
    return bus + QLatin1Char('_') + QLatin1String(name);
}
inline const char *const BootPath = "path";                     // the last HEX file opened
inline const char *const BootHexPath = "Hex_path";              // the last file of "读芯片"
inline const char *const BootRandoms = "Randoms";               // the random field's text
inline const char *const BootCertifications = "Certifications"; // the pass field's start value

} // namespace settings
