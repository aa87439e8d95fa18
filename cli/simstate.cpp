/*
 * Copies the simulated adapter's SPI flash and EEPROM memories, and its application version,
 * between the SimAdapter and files in a folder. Chips pairs each file name with a pointer into the
 * adapter's memory, so loading and saving walk the same pairs.
 */
#include "cli/simstate.h"

#include "cli/buscommand.h"
#include "sim/simadapter.h"
#include "sim/simeeprom.h"
#include "sim/simi2c.h"
#include "sim/simnorflash.h"
#include "sim/simspi.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The version of the application the adapter runs; empty while it runs only its loader.
constexpr const char *FirmwareFile = "firmware.txt";

struct Chip {
    const char *file;
    QByteArray *memory;
};

QList<Chip> Chips(SimAdapter &adapter)
{
    return {{"flash.bin", &adapter.function<SimSpi>()->flash.memory()},
            {"eeprom.bin", &adapter.function<SimI2c>()->eeprom.memory}};
}
} // namespace

bool LoadSimState(SimAdapter &adapter, const QString &folder, QString *error)
{
    for (const Chip &chip : Chips(adapter)) {
        const QString path = QDir(folder).filePath(QLatin1String(chip.file));
        if (!QFileInfo::exists(path))
            continue;
        QByteArray bytes;
        if (!ReadWholeFile(path, &bytes, error))
            return false;
        // Sizes must match exactly, so a file cannot resize a simulated chip; a chip earlier in
        // the list may already be loaded when a later one fails.
        if (bytes.size() != chip.memory->size()) {
            *error = QStringLiteral("'%1' holds %2 bytes, the simulated chip %3").arg(path).arg(bytes.size()).arg(chip.memory->size());
            return false;
        }
        *chip.memory = bytes;
    }
    const QString firmware = QDir(folder).filePath(QLatin1String(FirmwareFile));
    if (QFileInfo::exists(firmware)) {
        QByteArray version;
        if (!ReadWholeFile(firmware, &version, error))
            return false;
        // Surrounding whitespace is trimmed, so a trailing newline in the file is not part of the
        // version.
        adapter.app_version = QString::fromLatin1(version.trimmed());
    }
    return true;
}

bool SaveSimState(SimAdapter &adapter, const QString &folder, QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make the folder '%1'").arg(folder);
        return false;
    }
    for (const Chip &chip : Chips(adapter)) {
        if (!WriteWholeFile(QDir(folder).filePath(QLatin1String(chip.file)), *chip.memory, error))
            return false;
    }
    // The version file is always written, empty while only the loader runs, so a later load
    // restores that state too.
    return WriteWholeFile(QDir(folder).filePath(QLatin1String(FirmwareFile)), adapter.app_version.toLatin1(), error);
}
