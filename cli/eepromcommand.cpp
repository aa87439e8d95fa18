/*
 * Implements the eeprom read, write and verify commands on top of the EEPROM read and write jobs.
 * prepare() checks every option, loads or sizes the data and configures both jobs. start() runs
 * either the write job or the read job. A read, verify or failed write's read-back ends in
 * readEnded() or writeEnded(), and end() emits ended at most once.
 */
#include "cli/eepromcommand.h"

#include "cli/console.h"
#include "engines/buses/i2cbus.h"

#include <QDateTime>
#include <QJsonObject>

std::optional<eeprom::Chip> DescribedChip(int size, int page)
{
    // Only power-of-two sizes from 128 to 65536 bytes are accepted, with a page that divides the
    // size. Example: size 4096 with page 32 passes, while size 3000 or page 48 with size 4096 is
    // refused.
    if (size < 128 || size > 65536 || (size & (size - 1)) != 0 || page <= 0 || page > size || size % page != 0)
        return std::nullopt;
    // block_bits counts how often size/256 halves down to 1. Example: 2048 gives 8, 4, 2, so 3
    // bits; 512 gives 1 bit; 128 and 256 give 0. Sizes above 2048 keep 0.
    int block_bits = 0;
    if (size <= 2048) {
        for (int blocks = size / 256; blocks > 1; blocks /= 2)
            ++block_bits;
    }
    return eeprom::Chip{"", size, page, size > 2048 ? 2 : 1, block_bits, 10};
}

EepromCommand::EepromCommand(const CliArguments &args, Console &console, QObject *parent)
    : BusCommand(args, console, parent), chip(eeprom::chips[eeprom::DefaultChip])
{
    connect(&read_job, &EepromJob::finished, this, &EepromCommand::readEnded);
    connect(&write_job, &EepromJob::finished, this, &EepromCommand::writeEnded);
}

QByteArray EepromCommand::openLine() const
{
    I2cSettings settings;
    // The bus address is passed as the uppercase hex text kept in bus_address, with "50" when
    // --bus-address is absent.
    settings.address = QString::fromLatin1(bus_address);
    return I2cOpenLine(settings);
}

QByteArray EepromCommand::closeLine() const
{
    return I2cCloseLine();
}

int EepromCommand::prepare(QString *error)
{
    if (args.has("chip") && (args.has("size") || args.has("page"))) {
        *error = QStringLiteral("give --chip or --size with --page, not both");
        return ExitBadInput;
    }
    if (args.has("chip")) {
        // The name is uppercased before the table lookup, so "24c02" matches.
        const QString name = args.value("chip").toUpper();
        const auto it = std::find_if(eeprom::chips.begin(), eeprom::chips.end(),
                                     [&](const eeprom::Chip &c) { return name == QLatin1String(c.name); });
        if (it == eeprom::chips.end()) {
            *error = QStringLiteral("unknown EEPROM '%1' (24C01 … 24C512)").arg(args.value("chip"));
            return ExitBadInput;
        }
        chip = *it;
    } else if (args.has("size") || args.has("page")) {
        // A missing --size or --page parses as 0, which DescribedChip() refuses.
        const auto described = DescribedChip(int(ParseNumber(args.value("size")).value_or(0)),
                                             int(ParseNumber(args.value("page")).value_or(0)));
        if (!described) {
            *error = QStringLiteral("--size must be a power of two from 128 to 65536 and --page divide it");
            return ExitBadInput;
        }
        chip = *described;
    }
    if (args.has("bus-address")) {
        bool ok = false;
        // Parsed as hex and limited to 0x08 through 0x77. Example: "57" is stored as "57", and "8"
        // is stored as "8" without zero padding.
        const int value = args.value("bus-address").toInt(&ok, 16);
        if (!ok || value < 0x08 || value > 0x77) {
            *error = QStringLiteral("--bus-address '%1' is not a 7-bit I2C address in hex").arg(args.value("bus-address"));
            return ExitBadInput;
        }
        bus_address = QByteArray::number(value, 16).toUpper();
    }
    // The start address defaults to 0 and must lie inside the chip, before the length is known.
    const std::optional<qint64> start = ParseNumber(args.value("address").isEmpty() ? QStringLiteral("0") : args.value("address"));
    if (!start || *start >= chip.size) {
        *error = QStringLiteral("--address '%1' lies outside the %2 bytes of the chip").arg(args.value("address")).arg(chip.size);
        return ExitBadInput;
    }
    address = int(*start);
    if (args.words.size() != 3) {
        *error = QStringLiteral("'eeprom %1' needs one FILE").arg(args.action());
        return ExitBadInput;
    }
    path = args.words[2];
    std::optional<qint64> length;
    if (args.has("length")) {
        length = ParseNumber(args.value("length"));
        if (!length || *length == 0) {
            *error = QStringLiteral("--length '%1' is not a byte count").arg(args.value("length"));
            return ExitBadInput;
        }
    }
    if (args.action() == QLatin1String("read")) {
        // Without --length, a read runs from the start address to the end of the chip. Example: a
        // 256-byte chip read from 0x40 gives 192 bytes.
        count = int(length.value_or(chip.size - address));
    } else {
        // Write and verify load the file here, so prepare() fails before any bus traffic when the
        // file is missing, too short for --length, or empty.
        if (!ReadWholeFile(path, &data, error))
            return ExitBadInput;
        if (length && *length > data.size()) {
            *error = QStringLiteral("'%1' holds %2 bytes, fewer than --length %3").arg(path).arg(data.size()).arg(*length);
            return ExitBadInput;
        }
        if (length)
            data.truncate(int(*length));
        if (data.isEmpty()) {
            *error = QStringLiteral("'%1' is empty").arg(path);
            return ExitBadInput;
        }
        count = data.size();
    }
    // Checks that start plus count stays within the chip, which covers both explicit lengths and
    // file sizes.
    if (!eeprom::InReach(chip, address, count)) {
        *error = QStringLiteral("%1 bytes from 0x%2 run past the %3 bytes of the chip")
                     .arg(count)
                     .arg(address, 0, 16)
                     .arg(chip.size);
        return ExitBadInput;
    }
    read_job.setChip(chip, openLine());
    write_job.setChip(chip, openLine());
    write_job.verify = !args.has("no-verify");
    return ExitDone;
}

void EepromCommand::start(RcvData *opened)
{
    link = opened;
    started_ms = QDateTime::currentMSecsSinceEpoch();
    // Both read and verify go through the read job. A verify later compares the result against
    // data in readEnded().
    if (args.action() != QLatin1String("write"))
        return startRead(count);
    // A non-empty string from the job is a refusal to start, reported as bad input.
    if (const QString refusal = write_job.start(link, address, count, data); !refusal.isEmpty())
        end(ExitBadInput, refusal);
}

void EepromCommand::startRead(int bytes)
{
    if (const QString refusal = read_job.start(link, address, bytes); !refusal.isEmpty())
        end(ExitBadInput, refusal);
}

void EepromCommand::DealData(const Report &report)
{
    // Reports go only to the job that is currently running. With neither running, they are
    // dropped.
    if (read_job.running())
        read_job.DealData(report);
    else if (write_job.running())
        write_job.DealData(report);
}

void EepromCommand::readEnded(bool ok, const QString &message)
{
    if (!ok)
        return end(ExitChipRefused, message.isEmpty() ? QStringLiteral("the EEPROM read failed") : message);
    const QByteArray bytes = read_job.data();
    // For a read, the bytes go to the file. Otherwise this is a verify, or the re-read after a
    // failed write, and the bytes are compared with data.
    if (args.action() == QLatin1String("read")) {
        QString error;
        if (!WriteWholeFile(path, bytes, &error))
            return end(ExitBadInput, error);
        console.result(QStringLiteral("read %1 bytes from 0x%2 into '%3'").arg(bytes.size()).arg(address, 0, 16).arg(path),
                       {{"command", "eeprom read"}, {"address", address}, {"bytes", bytes.size()}, {"file", path}});
        return end(ExitDone);
    }
    // A negative first offset means no byte differs. Otherwise first is the offset within data,
    // and the device address is address + first.
    const Mismatch m = Compare(data, bytes);
    if (m.first < 0) {
        console.result(QStringLiteral("verified %1 bytes at 0x%2").arg(data.size()).arg(address, 0, 16),
                       {{"command", "eeprom verify"}, {"address", address}, {"bytes", data.size()}, {"equal", true}});
        return end(ExitDone);
    }
    console.result(QStringLiteral("mismatch at 0x%1: %2 of %3 bytes differ").arg(address + m.first, 0, 16).arg(m.count).arg(data.size()),
                   {{"command", QStringLiteral("eeprom ") + args.action()},
                    {"equal", false},
                    {"first", address + m.first},
                    {"count", m.count}});
    end(ExitMismatch, QStringLiteral("verify mismatch at 0x%1 ('%2' byte %3): %4 bytes differ")
                          .arg(address + m.first, 0, 16)
                          .arg(path)
                          .arg(m.first)
                          .arg(m.count));
}

void EepromCommand::writeEnded(bool ok, const QString &message)
{
    if (ok) {
        console.result(QStringLiteral("wrote %1 bytes at 0x%2%3").arg(data.size()).arg(address, 0, 16).arg(write_job.verify ? ", verified" : ""),
                       {{"command", "eeprom write"}, {"address", address}, {"bytes", data.size()}, {"verified", write_job.verify}});
        return end(ExitDone);
    }
    // The job's own read-back differed: read the range again to say where and how much.
    if (write_job.mismatch_at >= 0)
        return startRead(count);
    end(ExitChipRefused, message.isEmpty() ? QStringLiteral("the EEPROM write failed") : message);
}

void EepromCommand::interrupt()
{
    // A job that had reopened the bus for another block sends the chip's own address again;
    // the bus is closed behind it.
    read_job.stop();
    // Both jobs are stopped, since it is not checked which one is running.
    write_job.stop();
    end(ExitInterrupted);
}

void EepromCommand::abandon()
{
    // Setting over first makes end() a no-op, so an abandoned command never emits ended.
    over = true;
    read_job.stop();
    write_job.stop();
}

ProgressState EepromCommand::progress() const
{
    ProgressState state;
    const bool reading = read_job.running();
    // A read job running during a write or verify is the verify pass. While writing, done and
    // total stay 0 because the write job's progress is not queried.
    state.stage = reading ? (args.action() == QLatin1String("read") ? QStringLiteral("read") : QStringLiteral("verify"))
                          : QStringLiteral("write");
    state.done = reading ? read_job.data().size() : 0;
    state.total = reading ? count : 0;
    state.elapsed_ms = QDateTime::currentMSecsSinceEpoch() - started_ms;
    return state;
}

void EepromCommand::end(int code, const QString &text)
{
    // Only the first end() emits ended. Later calls from stop(), interrupt() or a late job signal
    // are ignored.
    if (over)
        return;
    over = true;
    emit ended(code, text);
}
