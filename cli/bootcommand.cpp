/*
 * Runs a boot loader job over I2C, SPI or CAN. prepare checks the arguments, loads the chip map
 * and the HEX image, and builds the transport and the BootEngine. start then hands the link to the
 * transport and begins with StartBoot. succeeded chains the operations the chosen command needs,
 * and failed and aborted turn the engine's results into exit codes. Every ending goes through end,
 * which emits ended at most once.
 */
#include "cli/bootcommand.h"

#include "cli/cancommand.h"
#include "cli/console.h"
#include "engines/bootloader/canboottransport.h"
#include "link/rcvdata.h"
#include "engines/bootloader/i2cboottransport.h"
#include "engines/bootloader/targetimage.h"
#include "engines/buses/canprotocol.h"
#include "engines/buses/i2cbus.h"
#include "engines/buses/spibus.h"
#include "session/runfolder.h"

#include <QJsonObject>

namespace {
const char *BusFolder(BootBus bus)
{
    return bus == BootBus::I2C ? "I2C" : bus == BootBus::SPI ? "SPI" : "CAN";
}

// Any operation not listed here, such as an idle engine, shows as "boot".
QString OperationName(BootOperation operation)
{
    switch (operation) {
    case BootOperation::Start:
        return QStringLiteral("start");
    case BootOperation::Erase:
        return QStringLiteral("erase");
    case BootOperation::Program:
        return QStringLiteral("program");
    case BootOperation::Verify:
        return QStringLiteral("verify");
    case BootOperation::ReadChip:
        return QStringLiteral("read");
    default:
        return QStringLiteral("boot");
    }
}

} // namespace

QString ProductsFolder(const QString &bus)
{
    return runfolder::FilePath(QStringLiteral("products/") + bus);
}

BootCommand::BootCommand(const CliArguments &args, Console &console, QObject *parent) : BusCommand(args, console, parent) {}

ModuleHandle BootCommand::bus() const
{
    return ModuleHandle(kind == BootBus::I2C ? "i2c" : kind == BootBus::SPI ? "spi" : "can");
}

ModuleHandle BootCommand::programmer() const
{
    return ModuleHandle(kind == BootBus::I2C ? "i2cboot" : kind == BootBus::SPI ? "spiboot" : "canboot");
}

// The SPI setting is an index into the clock table, set from --spi-divider. For CAN, a bitrate
// with no preset gives an empty line.
QByteArray BootCommand::openLine() const
{
    if (kind == BootBus::I2C) {
        I2cSettings settings;
        settings.address = QString::fromLatin1(bus_address);
        return I2cOpenLine(settings);
    }
    if (kind == BootBus::SPI) {
        SpiSettings settings;
        settings.clock = spi_clock;
        return SpiOpenLine(settings);
    }
    return CanOpenLine(device_type, bitrate).value_or(QByteArray());
}

QByteArray BootCommand::closeLine() const
{
    return kind == BootBus::I2C ? I2cCloseLine() : kind == BootBus::SPI ? SpiCloseLine() : canprotocol::CloseLine();
}

int BootCommand::prepare(QString *error)
{
    // Any action other than "i2c" or "spi" is taken as CAN.
    kind = args.action() == QLatin1String("i2c") ? BootBus::I2C : args.action() == QLatin1String("spi") ? BootBus::SPI : BootBus::CAN;
    operation_name = args.words.value(2);
    static const QStringList operations{"program", "verify", "read", "erase"};
    if (!operations.contains(operation_name)) {
        *error = QStringLiteral("'boot %1' needs one of: %2").arg(args.action(), operations.join(QStringLiteral(", ")));
        return ExitBadInput;
    }
    // For "read", words 3 and 4 are the HEX file and the output file. For the other operations
    // there are exactly four words and out_path stays empty.
    const int files = operation_name == QLatin1String("read") ? 2 : 1;
    if (args.words.size() != 3 + files) {
        *error = operation_name == QLatin1String("read") ? QStringLiteral("'boot %1 read' needs the HEX file and the file to write").arg(args.action())
                                                          : QStringLiteral("'boot %1 %2' needs one HEX file").arg(args.action(), operation_name);
        return ExitBadInput;
    }
    hex_path = args.words[3];
    out_path = args.words.value(4);
    verify = !args.has("no-verify");
    if (args.has("i2c-address")) {
        bool ok = false;
        // The address is read as hex and kept as upper-case hex text. For example, "3c" gives
        // 0x3C, which is stored as "3C". Values below 0x08 or above 0x77 are refused.
        const int value = args.value("i2c-address").toInt(&ok, 16);
        if (!ok || value < 0x08 || value > 0x77) {
            *error = QStringLiteral("--i2c-address '%1' is not a 7-bit I2C address in hex").arg(args.value("i2c-address"));
            return ExitBadInput;
        }
        bus_address = QByteArray::number(value, 16).toUpper();
    }
    if (args.has("spi-divider")) {
        // The divider must equal 2 << i for an index i of spiClocks, and i becomes the clock. For
        // example, 8 is 2 << 2, which selects index 2. Text that cannot be parsed becomes 0, which
        // matches no index.
        const qint64 divider = ParseNumber(args.value("spi-divider")).value_or(0);
        spi_clock = -1;
        for (int i = 0; i < int(std::size(spiClocks)); ++i) {
            if (divider == (2 << i))
                spi_clock = i;
        }
        if (spi_clock < 0) {
            *error = QStringLiteral("--spi-divider must be 2, 4, 8 … 256");
            return ExitBadInput;
        }
    }
    if (args.has("bitrate")) {
        bitrate = int(ParseNumber(args.value("bitrate")).value_or(0));
        // A bitrate is accepted only when both device types 1 and 2 have a CAN preset for it.
        if (!CanOpenLine(1, bitrate) || !CanOpenLine(2, bitrate)) {
            *error = QStringLiteral("--bitrate %1 is not a preset of the CAN page").arg(args.value("bitrate"));
            return ExitBadInput;
        }
    }
    if (args.has("can-id")) {
        const std::optional<quint32> id = canprotocol::FrameIdentifier(args.value("can-id"), 0);
        if (!id) {
            *error = QStringLiteral("--can-id '%1': %2").arg(args.value("can-id"), canprotocol::IdentifierRangeText(0));
            return ExitBadInput;
        }
        can_id = *id;
    }
    const QString folder = ProductsFolder(QLatin1String(BusFolder(kind)));
    const QList<MyTarnmap> chips = GetTarnmapInfo(folder);
    QStringList names;
    for (const MyTarnmap &c : chips) {
        names << c.Name;
        // The chip is picked by exact name. If no name matches, chip.Name stays empty and the
        // error lists the names found.
        if (c.Name == args.value("chip"))
            chip = c;
    }
    if (chip.Name.isEmpty()) {
        *error = names.isEmpty() ? QStringLiteral("no chip maps in '%1'").arg(folder)
                                 : QStringLiteral("--chip must be one of: %1").arg(names.join(QStringLiteral(", ")));
        return ExitBadInput;
    }
    if (chip.Certification.value_or(false)) {
        *error = QStringLiteral("%1 wants a certification before it is programmed: use the window").arg(chip.Name);
        return ExitChipRefused;
    }
    QString refusal;
    const std::optional<TargetImage> image = TargetImage::Load(hex_path, ChipGeometry::FromTarnmap(chip), refusal);
    if (!image) {
        *error = QStringLiteral("'%1': %2").arg(hex_path, refusal);
        return ExitBadInput;
    }
    if (!image->warning.isEmpty())
        console.note(image->warning);
    // total is the image's byte count. It is used for the JSON result and for progress.
    total = image->sumlistLength;

    if (kind == BootBus::CAN) {
        auto *can = new CanBootTransport(this);
        can->CAN_Prefix = canprotocol::FrameHeader(0, 0, can_id);
        transport = can;
        BootEngine::Options options;
        options.bus = BootBus::CAN;
        // A refused start is written once more (the default): a job that failed or was stopped
        // halfway through a data frame leaves the node holding its first CAN frames, and the
        // first start frame only ends that frame; the node takes the second.
        options.crc_verify = true;
        engine = new BootEngine(transport, options, this);
    } else {
        // SPI uses this transport as well: the open line passed in differs by bus.
        auto *wire = new I2cBootTransport(nullptr, openLine(), this);
        wire->setChip(chip);
        transport = wire;
        engine = new BootEngine(transport, BootEngine::Options{}, this);
    }
    engine->setChip(chip.PacketSize, false);
    engine->setImage(image);
    // The second flag is false only for "erase", the one operation here that does not need the
    // image's data.
    if (const std::optional<BootRefusal> refused =
            CheckBeforeOperation({true, &chip, true}, {true, operation_name != QLatin1String("erase")})) {
        *error = refused->text;
        return ExitChipRefused;
    }
    connect(engine, &BootEngine::succeeded, this, &BootCommand::succeeded);
    connect(engine, &BootEngine::failed, this, &BootCommand::failed);
    connect(engine, &BootEngine::aborted, this, &BootCommand::aborted);
    // percent is the last value the engine reported, and it is reset to 0 at each operation's
    // start. progress scales total by it.
    connect(engine, &BootEngine::progressed, this, [this](int value) { percent = value; });
    connect(engine, &BootEngine::begun, this, [this](BootOperation operation) {
        percent = 0;
        this->console.detail(QStringLiteral("%1 begins").arg(OperationName(operation)));
    });
    return ExitDone;
}

void BootCommand::start(RcvData *link)
{
    // The transport type matches the one prepare built for this bus kind.
    if (kind == BootBus::CAN)
        static_cast<CanBootTransport *>(transport)->rcvClass = link;
    else
        static_cast<I2cBootTransport *>(transport)->setLink(link);
    run(&BootEngine::StartBoot);
}

void BootCommand::run(bool (BootEngine::*operation)())
{
    // An operation that cannot be started fails at once as bad input, with no answer awaited.
    if (!(engine->*operation)())
        end(ExitBadInput, QStringLiteral("the image '%1' cannot be framed for %2").arg(hex_path, chip.Name));
}

void BootCommand::DealData(const Report &report)
{
    transport->DealData(report);
}

void BootCommand::succeeded(BootOperation operation)
{
    const bool programming = operation_name == QLatin1String("program");
    // Each success starts the next step. For example, "program" with verify runs Start, Erase,
    // Program and Verify, then reports ", verified"; "read" runs Start and ReadChip, then saves
    // the file.
    switch (operation) {
    case BootOperation::Start:
        if (programming || operation_name == QLatin1String("erase"))
            return run(&BootEngine::Erase);
        return run(operation_name == QLatin1String("verify") ? &BootEngine::Verify : &BootEngine::ReadChip);
    case BootOperation::Erase:
        if (programming)
            return run(&BootEngine::Burn);
        break;
    case BootOperation::Program:
        if (verify)
            return run(&BootEngine::Verify);
        break;
    case BootOperation::ReadChip:
        if (!engine->SaveReadback(out_path))
            return end(ExitBadInput, QStringLiteral("cannot write '%1'").arg(out_path));
        break;
    default:
        break;
    }
    const bool verified = operation == BootOperation::Verify;
    console.result(QStringLiteral("%1 %2 of '%3' on %4 done%5")
                       .arg(args.action(), operation_name, hex_path, chip.Name, verified ? ", verified" : ""),
                   {{"command", QStringLiteral("boot %1 %2").arg(args.action(), operation_name)},
                    {"chip", chip.Name},
                    {"bytes", total},
                    {"verified", verified}});
    end(ExitDone);
}

void BootCommand::failed(BootOperation operation)
{
    if (operation != BootOperation::Verify)
        return end(ExitChipRefused, QStringLiteral("%1 refused the %2: %3")
                                        .arg(chip.Name, OperationName(operation), QString::fromUtf8(BootTexts(operation).failure)));
    const QList<QByteArray> &read = engine->readback();
    const TargetImage &image = *engine->image();
    // On CAN the loop is skipped. On the other buses, the first differing piece gives an absolute
    // address: a piece starting at "1000" with its first difference at offset 4 is reported as
    // 0x00001004.
    for (int piece = 0; kind != BootBus::CAN && piece < image.hex_buf.size(); ++piece) {
        const Mismatch m = Compare(image.hex_buf[piece], read.value(piece));
        if (m.first < 0)
            continue;
        const qint64 at = qint64(image.HexStartAddress[piece].toUInt(nullptr, 16)) + m.first;
        console.result(QStringLiteral("mismatch at 0x%1: %2 bytes differ").arg(at, 8, 16, QLatin1Char('0')).arg(m.count),
                       {{"command", QStringLiteral("boot %1 %2").arg(args.action(), operation_name)},
                        {"equal", false},
                        {"first", at},
                        {"count", m.count}});
        return end(ExitMismatch, QStringLiteral("verify mismatch on %1 at 0x%2: %3 bytes differ from '%4'")
                                     .arg(chip.Name)
                                     .arg(at, 8, 16, QLatin1Char('0'))
                                     .arg(m.count)
                                     .arg(hex_path));
    }
    // A verify by the target's CRC tells only which piece differs.
    end(ExitMismatch, QStringLiteral("verify mismatch on %1: the chip's check value differs from '%2' (%3)")
                          .arg(chip.Name, hex_path, QString::fromUtf8(BootTexts(operation).failure)));
}

void BootCommand::aborted(const QString &error)
{
    // An empty error marks a target that did not answer, and it is reported as a time-out.
    if (error.isEmpty())
        return end(ExitTimedOut, QStringLiteral("time-out: %1 did not answer on the %2 bus").arg(chip.Name, args.action()));
    end(ExitChipRefused, error);
}

void BootCommand::interrupt()
{
    // The transport puts the target's supply back when a reset holds it down.
    engine->Stop();
    end(ExitInterrupted);
}

void BootCommand::abandon()
{
    // over is set first, so that whatever the stopping engine reports cannot emit ended.
    over = true;
    if (engine)
        engine->Stop();
}

ProgressState BootCommand::progress() const
{
    ProgressState state;
    state.stage = OperationName(engine->operation());
    const bool measured = engine->operation() == BootOperation::Program || engine->operation() == BootOperation::Verify ||
                          engine->operation() == BootOperation::ReadChip;
    // Only Program, Verify and ReadChip report a total. For example, with 4096 bytes at 25%, done
    // is 1024.
    state.total = measured ? total : 0;
    state.done = total * percent / 100;
    return state;
}

void BootCommand::end(int code, const QString &text)
{
    if (over)
        return;
    over = true;
    emit ended(code, text);
}
