#pragma once
// The settings file "config_ini" beside the program, and the names of its keys.

#include "session/runfolder.h"

#include <QDir>
#include <QSettings>

namespace settings {

// Opens "config_ini" (INI format) in the program's writable folder.
inline QSettings open()
{
    return QSettings(QDir(runfolder::WritableFolder()).filePath(QStringLiteral("config_ini")), QSettings::IniFormat);
}

// The word the adapter's application requires with "?U" before it restarts in its loader: the
// adapter firmware's own unless the settings file names another.
inline const char *const GuardWord = "Update/guard_word";
inline const char *const DefaultGuardWord = "5AA5C33C";
inline QString UpdateGuardWord()
{
    return open().value(QLatin1String(GuardWord), QLatin1String(DefaultGuardWord)).toString();
}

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

// What the pages and the window remember between runs, one group each; "恢复默认设置" removes
// these groups and nothing else.
inline const char *const UartGroup = "UART";
inline const char *const I2cGroup = "I2C";
inline const char *const SpiGroup = "SPI";
inline const char *const CanGroup = "CAN";
inline const char *const WindowGroup = "Window";
// The adapter chosen last and the reconnect switch.
inline const char *const DeviceGroup = "Device";
// The instrument pages; the DAC's panels and the PWM's channels each have a group within theirs.
inline const char *const AdcGroup = "ADC";
inline const char *const LogicGroup = "Logic";
inline const char *const DacGroup = "DAC";
inline const char *const PwmGroup = "PWM";
inline const char *const PowerGroup = "Power";
// The folder each kind of file was last chosen in (support/lastfolder.h).
inline const char *const LastFolderGroup = "LastFolder";
inline const char *const RememberedGroups[] = {UartGroup, I2cGroup,   SpiGroup, CanGroup, WindowGroup,    DeviceGroup,
                                               AdcGroup,  LogicGroup, DacGroup, PwmGroup, PowerGroup, LastFolderGroup};

inline void ClearRemembered()
{
    QSettings file = open();
    for (const char *group : RememberedGroups)
        file.remove(QLatin1String(group));
}

// Keys within those groups.
namespace remembered {
// The window.
inline const char *const Geometry = "geometry";
// What the terminal pages share.
inline const char *const Interval = "interval";
inline const char *const HexShow = "hex_show";
inline const char *const HexSend = "hex_send";
inline const char *const NewLine = "new_line";
inline const char *const TimeStamp = "time_stamp";
inline const char *const Encoding = "encoding";
inline const char *const LogClock = "log_clock";
// Of the files saved, logged or exported, as older settings files kept it per page; taken over by
// the last folder of their kind of file.
inline const char *const LastFolder = "last_folder";
inline const char *const ReadCount = "read_count";
// The bus settings.
inline const char *const Baud = "baud";
inline const char *const StopBits = "stop_bits";
inline const char *const DataBits = "data_bits";
inline const char *const Parity = "parity";
inline const char *const Mode = "mode";
inline const char *const Address = "address";
inline const char *const AddressMode = "address_mode";
inline const char *const Clock = "clock";
inline const char *const Nack = "nack";
inline const char *const NackCount = "nack_count";
inline const char *const Delay = "delay";
inline const char *const PullUp = "pull_up";
inline const char *const Control = "control";
inline const char *const Phase = "phase";
inline const char *const Polarity = "polarity";
inline const char *const Select = "select";
inline const char *const Order = "order";
// The CAN page: bit rate and timing, frame settings.
inline const char *const Rate = "rate";
inline const char *const Bs1 = "bs1";
inline const char *const Bs2 = "bs2";
inline const char *const Sjw = "sjw";
inline const char *const Brp = "brp";
inline const char *const FrameType = "frame_type";
inline const char *const FrameFormat = "frame_format";
inline const char *const Identifier = "identifier";
// The instrument pages: the stream pages' channel boxes and display duration, the DAC's and
// the PWM's output settings.
inline const char *const ChannelKeys[] = {"channel0", "channel1", "channel2", "channel3",
                                          "channel4", "channel5", "channel6", "channel7"};
inline const char *const Duration = "duration";
inline const char *const Frequency = "frequency";
inline const char *const Unit = "unit";
inline const char *const Duty = "duty";
inline const char *const Amplitude = "amplitude";
inline const char *const Level = "level";
inline const char *const Centre = "centre";
} // namespace remembered

// Keys within LastFolderGroup, one per kind of file.
namespace lastfolder {
inline const char *const Text = "text";
inline const char *const CanLog = "can_log";
inline const char *const Export = "export";
inline const char *const Spreadsheet = "spreadsheet";
inline const char *const Hex = "hex";
inline const char *const FlashImage = "flash_image";
} // namespace lastfolder

} // namespace settings
