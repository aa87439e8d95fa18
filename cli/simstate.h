#pragma once
// The simulated adapter's chips kept in a folder between calls, so that what one call writes the
// next one reads: the SPI flash in "flash.bin", the EEPROM in "eeprom.bin", the version of the
// firmware the adapter runs in "firmware.txt" (empty while only its loader runs). What has no file
// starts as the simulator makes it.

#include <QString>

class SimAdapter;

// False with `error` when a file is there but cannot be read or does not fit its chip.
bool LoadSimState(SimAdapter &adapter, const QString &folder, QString *error);
// False with `error` when a file cannot be written.
bool SaveSimState(SimAdapter &adapter, const QString &folder, QString *error);
