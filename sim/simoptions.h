#pragma once
// The simulated adapters as chosen on the command line:
// --simulate[=tavrik|orvel|tavrik2][*N][,option...] plugs in N adapters of that model (one unless
// given), each with its own serial number (TVK2026120001, TVK2026120002, ...) and path ("sim:tavrik"
// for a lone one, "sim:tavrik/1" ... "sim:tavrik/N" for several); the options apply to each:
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
//   fault=<kind>@<reply>   the <reply>-th reply after the adapter is first opened (the version
//                     reply is the first) is lost (drop), comes FaultDelayMs late with those behind
//                     it (delay), has a few bytes garbled (corrupt), or is where the cable is
//                     pulled (unplug)
//   seed=<n>          picks which bytes a corrupt fault garbles (1 when not named), so a failing
//                     run can be run again alike
// except the one that names its adapter (numbered from 1 in the order above):
//   unplug=<n>@<ms>[+<back>]   adapter n leaves the bus <ms> after it is first opened, and comes
//                     back <back> ms later when that is given (may be given for several adapters)

#include "sim/simbus.h"

#include <QString>
#include <QStringList>

#include <memory>

extern const char SimulateUsage[];

// How late a delayed reply comes: past the link's reply watch.
constexpr int FaultDelayMs = 1500;

// The most adapters one --simulate plugs in.
constexpr int MaxSimulatedAdapters = 16;

// The simulated bus for the text after "--simulate=" (empty for the defaults), or nothing with
// `error` set to what is wrong with it. Its adapters answer paced like the USB link unless
// tests ask for their replies at once.
std::unique_ptr<SimBus> SimulatedBackend(const QString &choice, QString *error,
                                         SimBackend::Pace pace = SimBackend::Pace::FullSpeed);
