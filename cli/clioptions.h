#pragma once
// The command line of tavrik-cli, described once: the commands with their actions and the
// options with the commands they belong to. The parser, the help text, the man page and the
// bash completion are all made from these two tables.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// How a job ends, as the process's exit status.
enum ExitCode {
    ExitDone = 0,         // done and verified
    ExitMismatch = 1,     // the chip reads back other bytes than the file holds
    ExitBadInput = 2,     // bad arguments, or a file that cannot be read or written
    ExitNoAdapter = 3,    // no adapter, or the adapter left
    ExitChipRefused = 4,  // the chip is absent, protected or refuses
    ExitTimedOut = 5,     // the adapter stopped answering
    ExitInterrupted = 130 // stopped with Ctrl-C
};

struct CliCommand {
    const char *name;
    const char *actions; // the first word after the command, blank-separated; "" for none
    const char *usage;   // what follows the program's name
    const char *help;
};
inline constexpr CliCommand cliCommands[] = {
    {"list", "", "list", "Lists every attached adapter: model, serial number, path and firmware."},
    {"flash", "id read write verify erase", "flash id | read FILE | write FILE... | verify FILE | erase",
     "The SPI NOR flash on the adapter's SPI bus. The chip's size comes from its identification; "
     "without --length a read covers the chip from --offset on, a write or verify the file. A write "
     "keeps the bytes of every erase unit around the written range and reads back what it wrote "
     "unless --no-verify is given. With --image the files are written as the flash file image: an "
     "index of one record per file, then the files back to back. An erase without --offset erases "
     "the whole chip, with it the 4 KiB sector (or with --length 64K the block) that holds it."},
    {"eeprom", "read write verify", "eeprom read FILE | write FILE | verify FILE",
     "The 24Cxx EEPROM on the adapter's I2C bus, at bus address 0x50 unless --bus-address says "
     "otherwise. A write reads back what it wrote unless --no-verify is given."},
    {"boot", "i2c spi can", "boot i2c|spi|can program HEX | verify HEX | read HEX FILE | erase HEX",
     "The bootloader of a target chip on the I2C bus (at 0x38 unless --i2c-address says otherwise), "
     "the SPI bus or the CAN bus, the chip a product of the chip maps (--chip). The target is first "
     "reset into its loader as its chip map says (a power-down brings the supply back afterwards). "
     "A program erases the pages the HEX image covers, programs them and verifies unless --no-verify "
     "is given; a read writes what the chip holds in the image's ranges to FILE as Intel HEX; an "
     "erase erases the image's pages."},
    {"can", "send dump", "can send ID#DATA... | dump",
     "Frames on the CAN bus, as lines of the common Linux CAN tools' log: a send waits until each frame "
     "is acknowledged on the bus (123#DEADBEEF standard, 1F334455#11 extended data frames); a dump "
     "prints \"(seconds.micros) can0 123#DEADBEEF\" (123#R for a remote frame) for every frame received, "
     "until Ctrl-C or --count."},
    {"uart", "", "uart",
     "Standard input to the adapter's UART, what it receives to standard output (8N1 at --baud); ends "
     "with Ctrl-C, or once standard input has ended and the line has been quiet for 0.3 s."},
    {"supply", "", "supply VOLTS", "Sets the target supply voltage, 1.0 to 5.0 V, as the supply dialog does."},
    {"firmware", "check update", "firmware check | update [FILE]",
     "A check compares the adapter's firmware with the firmware file for its model in the HexFile "
     "folder beside the program. An update writes that file (or FILE) into the adapter: one that runs "
     "its application restarts in its loader first, one that runs only its loader is written at once. "
     "Ctrl-C does not stop the writing halfway; a second Ctrl-C, an unplugged adapter or a time-out "
     "leaves the adapter in its loader, and running the update again writes it."},
};
struct CliOption {
    enum Argument { None, Required, Optional };
    const char *name;      // the long name, without "--"
    char short_name;       // '\0' when it has none
    Argument argument;
    const char *value;     // the argument's name in the help ("SERIAL|PATH")
    const char *commands;  // blank-separated commands it belongs to; "" for every command
    const char *help;
};
inline constexpr CliOption cliOptions[] = {
    {"help", 'h', CliOption::None, "", "", "Shows this help and the exit codes."},
    {"adapter", '\0', CliOption::Required, "SERIAL|PATH", "",
     "The adapter with this serial number or device path; the first one found without it."},
    {"all", '\0', CliOption::None, "", "flash eeprom boot supply firmware",
     "Runs the job on every attached adapter at once, one job per adapter, and prints one result line "
     "per adapter (serial number, result, time, bytes per second). Ends with 0 when every adapter's "
     "job is done, else with the code of the first adapter (in the order of list) that failed. A read "
     "to a file does not go with it."},
    {"simulate", '\0', CliOption::Optional, "MODEL,OPTION...", "",
     "A simulated adapter instead of the USB bus, as the window's --simulate; 'fast' answers at once, "
     "'silent' answers its version and then nothing, 'fault=drop|delay|corrupt|unplug@N' loses, delays, "
     "garbles or pulls the cable at its N-th reply ('seed=N' for the garbling)."},
    {"simulate-state", '\0', CliOption::Required, "DIR", "",
     "Keeps the simulated adapter's flash and EEPROM contents in DIR from one call to the next."},
    {"json", '\0', CliOption::None, "", "", "Prints each result as one JSON object on a line."},
    {"quiet", 'q', CliOption::None, "", "", "Prints no progress and no notes, only results and errors."},
    {"verbose", 'v', CliOption::None, "", "", "Prints every step the job takes."},
    {"man", '\0', CliOption::None, "", "", "Prints the manual page (roff)."},
    {"completion", '\0', CliOption::Required, "bash", "", "Prints the shell completion script."},
    {"offset", '\0', CliOption::Required, "N", "flash", "The first flash address (default 0)."},
    {"length", '\0', CliOption::Required, "N", "flash eeprom", "How many bytes to read, write, verify or erase."},
    {"image", '\0', CliOption::None, "", "flash", "Writes or verifies the files as the flash file image."},
    {"index-space", '\0', CliOption::Required, "1024|2048", "flash", "The image's index space in bytes (default 1024)."},
    {"no-verify", '\0', CliOption::None, "", "flash eeprom boot", "Does not read back what was written."},
    {"chip", '\0', CliOption::Required, "NAME", "eeprom boot",
     "The EEPROM part, 24C01 ... 24C512 (default 24C04), or the bootloader's chip-map product."},
    {"size", '\0', CliOption::Required, "N", "eeprom", "The EEPROM's size in bytes, for a part not listed."},
    {"page", '\0', CliOption::Required, "N", "eeprom", "The EEPROM's page size in bytes, with --size."},
    {"address", '\0', CliOption::Required, "N", "eeprom", "The first EEPROM address (default 0)."},
    {"bus-address", '\0', CliOption::Required, "HEX", "eeprom", "The EEPROM's I2C bus address (default 50)."},
    {"i2c-address", '\0', CliOption::Required, "HEX", "boot", "The target's I2C bus address (default 38)."},
    {"spi-divider", '\0', CliOption::Required, "2...256", "boot", "The SPI clock divider (default 2, the fastest)."},
    {"bitrate", '\0', CliOption::Required, "KBIT/S", "boot can", "The CAN bit rate, a preset of the CAN page (default 1000)."},
    {"count", '\0', CliOption::Required, "N", "can", "Ends a dump after N frames."},
    {"baud", '\0', CliOption::Required, "RATE", "uart", "The UART's bit rate, one the UART page offers (default 115200)."},
    {"can-id", '\0', CliOption::Required, "HEX", "boot", "The standard identifier of the host's CAN frames (default 123)."},
};
struct ExitCodeRow {
    int code;
    const char *meaning;
};
inline constexpr ExitCodeRow exitCodeRows[] = {
    {ExitDone, "done (and verified)"},
    {ExitMismatch, "verify mismatch: the first differing address and the count are printed"},
    {ExitBadInput, "bad arguments, or a file that cannot be read or written"},
    {ExitNoAdapter, "no adapter, or the adapter left"},
    {ExitChipRefused, "the chip is absent, protected or refuses"},
    {ExitTimedOut, "the adapter stopped answering (time-out)"},
    {ExitInterrupted, "stopped with Ctrl-C; the adapter and the chip are left in a known state"},
};

// The meaning of an exit code as the table above tells it.
QString ExitMeaning(int code);

// What the command line asked for: the command and its words (the action, files, values), and
// the options given with their values ("" for a flag).
struct CliArguments {
    QStringList words;
    QMap<QString, QString> options;

    QString command() const { return words.value(0); }
    QString action() const { return words.value(1); }
    bool has(const char *name) const { return options.contains(QLatin1String(name)); }
    QString value(const char *name) const { return options.value(QLatin1String(name)); }
};

// The command line without the program's name, or what is wrong with it: an unknown command or
// action, an unknown option, an option that does not belong to the command, a missing argument.
std::optional<CliArguments> ParseArguments(const QStringList &arguments, QString *error);

// A whole number in decimal or, with "0x", hexadecimal; a "K" or "M" suffix multiplies by 1024
// or 1048576. Nothing for anything else, negative numbers included.
std::optional<qint64> ParseNumber(const QString &text);

QString HelpText();
// The manual page in roff.
QString ManPage();
// A bash completion script for the program.
QString BashCompletion();
