#pragma once
// The simulated adapter as chosen on the command line:
// --simulate[=tavrik|orvel|tavrik2][,option...] where the options are
//   loader            running only its boot loader
//   spiboot           the bootloader target instead of the NOR flash on the SPI chip select
//   canboot           a bootloader node instead of the answering node on the CAN bus
//   boot=<chip>       the sample chip the bootloader targets are (TVK-S16 on I2C and SPI,
//                     TVK-C2B on CAN unless named)
//   flash-protected   the SPI flash with its blocks protected
//   no-flash-high, no-flash-low   no SPI flash, the data line held high or low
//   eeprom=<part>     the EEPROM on the I2C bus that part (24C01 … 24C512; a 24C04 unless named)
//   fast              replies at once instead of paced like a full-speed link
//   silent            answers its version request, then nothing more

#include "sim/simbackend.h"

#include <QString>
#include <QStringList>

#include <memory>

extern const char SimulateUsage[];

// The simulated backend for the text after "--simulate=" (empty for the defaults), or nothing
// with `error` set to what is wrong with it.
std::unique_ptr<SimBackend> SimulatedBackend(const QString &choice, QString *error);
