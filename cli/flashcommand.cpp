/*
 * Runs the "flash" actions on an SpiFlashEngine through a small stage machine. prepare checks the
 * options and files and loads the data to write or expect. start asks for the chip's ID, and each
 * finished signal from the engine is routed by the current stage: Identify goes to identified,
 * which checks the range against the chip size and starts the main job; Main goes to mainDone or
 * mainFailed; Recheck goes to compared. The engine's hint and message signals keep the last texts,
 * which become the error when a job fails.
 */
#include "cli/flashcommand.h"

#include "cli/console.h"
#include "engines/buses/spibus.h"

#include <QJsonObject>

using namespace spiflash;

namespace {
QString Hex(qint64 value)
{
    // Six hex digits, zero-padded: 4096 becomes "0x001000", and longer values are not cut.
    return QStringLiteral("0x%1").arg(value, 6, 16, QLatin1Char('0'));
}

QString StageName(SpiFlashEngine::Phase phase)
{
    switch (phase) {
    case SpiFlashEngine::Phase::Keep:
        return QStringLiteral("keep");
    case SpiFlashEngine::Phase::Erasing:
        return QStringLiteral("erase");
    case SpiFlashEngine::Phase::Index:
        return QStringLiteral("index");
    case SpiFlashEngine::Phase::Data:
        return QStringLiteral("write");
    case SpiFlashEngine::Phase::Verify:
        return QStringLiteral("verify");
    case SpiFlashEngine::Phase::Reading:
        return QStringLiteral("read");
    case SpiFlashEngine::Phase::Identify:
    // Identify, None and any value not listed above show as "id".
    case SpiFlashEngine::Phase::None:
        break;
    }
    return QStringLiteral("id");
}
} // namespace

FlashCommand::FlashCommand(const CliArguments &args, Console &console, QObject *parent)
    : BusCommand(args, console, parent)
{
    connect(&engine, &SpiFlashEngine::hint, this, [this](const QString &text) {
        last_hint = text;
        // this-> selects the member, not the constructor's parameter of the same name.
        this->console.detail(text);
    });
    connect(&engine, &SpiFlashEngine::message, this, [this](const QString &text) { last_message = text; });
    connect(&engine, &SpiFlashEngine::finished, this, &FlashCommand::onFinished);
}

QByteArray FlashCommand::openLine() const
{
    return SpiOpenLine(SpiSettings{});
}

QByteArray FlashCommand::closeLine() const
{
    return SpiCloseLine();
}

int FlashCommand::prepare(QString *error)
{
    const QString action = args.action();
    verify = !args.has("no-verify");
    if (args.has("offset")) {
        const auto value = ParseNumber(args.value("offset"));
        // The offset must lie inside AddressSpace; the chip's real size is checked later, once its
        // ID is read.
        if (!value || *value >= AddressSpace) {
            *error = QStringLiteral("--offset '%1' is not a flash address").arg(args.value("offset"));
            return ExitBadInput;
        }
        offset = *value;
    }
    if (args.has("length")) {
        length = ParseNumber(args.value("length"));
        // The offset is parsed first, so the end of the length, offset + length, can be checked
        // here.
        if (!length || *length == 0 || offset + *length > AddressSpace) {
            *error = QStringLiteral("--length '%1' does not fit the flash address space").arg(args.value("length"));
            return ExitBadInput;
        }
    }
    // The words after 'flash ACTION' are the files.
    const QStringList files = args.words.mid(2);
    const bool takes_files = action == QLatin1String("read") || action == QLatin1String("write") ||
                             action == QLatin1String("verify");
    if (takes_files && files.isEmpty()) {
        *error = QStringLiteral("'flash %1' needs a FILE").arg(action);
        return ExitBadInput;
    }
    // Several files are allowed only with --image and an action other than read; id and erase take
    // none.
    if ((!takes_files && !files.isEmpty()) || (files.size() > 1 && !(args.has("image") && action != QLatin1String("read")))) {
        *error = QStringLiteral("'flash %1' takes %2").arg(action, takes_files ? "one FILE (several with --image)" : "no FILE");
        return ExitBadInput;
    }
    if (args.has("image") && action != QLatin1String("write") && action != QLatin1String("verify")) {
        *error = QStringLiteral("--image goes with 'flash write' and 'flash verify'");
        return ExitBadInput;
    }
    path = files.value(0);
    if (action == QLatin1String("read"))
        return ExitDone;
    if (args.has("image")) {
        // The index area defaults to the first entry of indexSpaces; --index-space must name one
        // of the two sizes, and an unparsable value becomes 0 and is refused.
        int space = indexSpaces[0].bytes;
        if (args.has("index-space")) {
            space = int(ParseNumber(args.value("index-space")).value_or(0));
            if (space != indexSpaces[0].bytes && space != indexSpaces[1].bytes) {
                *error = QStringLiteral("--index-space must be %1 or %2").arg(indexSpaces[0].bytes).arg(indexSpaces[1].bytes);
                return ExitBadInput;
            }
        }
        for (const QString &file : files) {
            // Each file is read here only to report a missing or unreadable one, with its error,
            // before ChooseFiles runs.
            QByteArray unused;
            if (!ReadWholeFile(file, &unused, error))
                return ExitBadInput;
        }
        const FileChoice choice = ChooseFiles(files, space);
        for (const QString &text : choice.messages)
            console.note(text);
        if (!choice.accepted || choice.image.isEmpty()) {
            *error = QStringLiteral("the files do not make a flash image");
            return ExitBadInput;
        }
        image = choice.image;
        // An image always starts at flash address 0: data is its index area followed by the file
        // data, and a verify compares against that.
        offset = 0;
        data = image.IndexArea() + image.data;
        return ExitDone;
    }
    // id and erase need no data.
    if (!takes_files)
        return ExitDone;
    if (!ReadWholeFile(path, &data, error))
        return ExitBadInput;
    if (length) {
        // --length cuts the file to its first length bytes; a file shorter than the length is an
        // error and is not padded.
        if (*length > data.size()) {
            *error = QStringLiteral("'%1' holds %2 bytes, fewer than --length %3").arg(path).arg(data.size()).arg(*length);
            return ExitBadInput;
        }
        data.truncate(int(*length));
    }
    if (data.isEmpty()) {
        *error = QStringLiteral("'%1' is empty").arg(path);
        return ExitBadInput;
    }
    // Checked against AddressSpace now, and against the chip's size once its ID is read.
    if (offset + data.size() > AddressSpace) {
        *error = QStringLiteral("'%1' does not fit the flash from %2").arg(path, Hex(offset));
        return ExitBadInput;
    }
    return ExitDone;
}

void FlashCommand::start(RcvData *link)
{
    // The engine talks through the link given at start, and identification always runs first.
    engine.rcvClass = link;
    stage = Stage::Identify;
    started(engine.ReadID());
}

void FlashCommand::started(const QString &refusal)
{
    // A non-empty text means the engine refused to start the job; it ends the command at once,
    // whatever the stage.
    if (!refusal.isEmpty())
        end(ExitBadInput, refusal);
}

void FlashCommand::DealData(const Report &report)
{
    engine.DealData(report);
}

void FlashCommand::onFinished(bool ok)
{
    switch (stage) {
    case Stage::Identify:
        // An interrupt during identification ends here, once the engine reports finished.
        if (stopping)
            return end(ExitInterrupted);
        // A failed read whose ID reads as no chip still goes on to identified, which reports the
        // missing chip in its own words.
        if (!ok && !NoChip(engine.id))
            return end(ExitChipRefused, last_message.isEmpty() ? last_hint : last_message);
        return identified();
    case Stage::Main:
        return ok ? mainDone() : mainFailed();
    case Stage::Recheck:
        if (stopping)
            return end(ExitInterrupted);
        return ok ? compared() : end(ExitChipRefused, last_message.isEmpty() ? last_hint : last_message);
    case Stage::Over:
        return;
    }
}

void FlashCommand::identified()
{
    const QByteArray id = engine.id;
    const QString idText = QString::fromLatin1(IdText(id));
    if (NoChip(id))
        return end(ExitChipRefused, QStringLiteral("no flash chip answers on the SPI bus (ID %1): 未检测到flash芯片,请检查连接!")
                                        .arg(idText));
    // A chip of unknown size is taken as the whole AddressSpace, so only that bound applies.
    const qint64 size = ChipSize(id) > 0 ? ChipSize(id) : AddressSpace;
    const QString action = args.action();
    if (action == QLatin1String("id")) {
        console.result(QStringLiteral("ID %1  %2").arg(idText, ChipSize(id) > 0 ? QString::fromLatin1(SizeText(int(size)))
                                                                                  : QStringLiteral("size unknown")),
                       {{"command", "flash id"}, {"id", idText}, {"size", ChipSize(id)}});
        return end(ExitDone);
    }
    console.detail(QStringLiteral("flash ID %1, %2 bytes").arg(idText).arg(size));
    if (offset >= size)
        return end(ExitBadInput, QStringLiteral("--offset %1 lies past the chip's %2 bytes").arg(Hex(offset)).arg(size));
    stage = Stage::Main;
    if (action == QLatin1String("read")) {
        // Without --length a read runs from the offset to the chip's end: offset 0x1000 on a
        // 0x100000-byte chip reads 0xFF000 bytes.
        const qint64 count = length.value_or(size - offset);
        if (offset + count > size)
            return end(ExitBadInput, QStringLiteral("%1 bytes from %2 run past the chip's %3 bytes").arg(count).arg(Hex(offset)).arg(size));
        return started(engine.ReadOut(offset, count));
    }
    if (offset + data.size() > size)
        return end(ExitBadInput, QStringLiteral("'%1' (%2 bytes) from %3 runs past the chip's %4 bytes")
                                     .arg(path).arg(data.size()).arg(Hex(offset)).arg(size));
    if (action == QLatin1String("verify"))
        return startCompare(Stage::Main);
    if (action == QLatin1String("write")) {
        // An --image write goes through Burn with the whole image; a plain write puts data at the
        // offset.
        if (!image.isEmpty())
            return started(engine.Burn(image, verify));
        return started(engine.Write(SpiFlashEngine::WriteAtJob, offset, data, verify));
    }
    // erase
    if (!args.has("offset"))
        return started(engine.Erase(SpiFlashEngine::ChipEraseJob, 0));
    // With --offset, a --length of at least the first erase unit's size selects a block erase, and
    // a shorter length or none selects a sector erase at the offset.
    const bool block = length && *length >= eraseUnits[0].size;
    return started(engine.Erase(block ? SpiFlashEngine::BlockEraseJob : SpiFlashEngine::SectorEraseJob, offset));
}

void FlashCommand::startCompare(Stage next)
{
    // The stage is set before the read, so its finished signal goes to mainDone for a verify or to
    // the Recheck branch after a failed write.
    stage = next;
    started(engine.ReadOut(offset, data.size()));
}

void FlashCommand::mainDone()
{
    const QString action = args.action();
    if (action == QLatin1String("read")) {
        QString error;
        // The bytes read are in engine.savedata; a file that cannot be written ends the command
        // with ExitBadInput.
        if (!WriteWholeFile(path, engine.savedata, &error))
            return end(ExitBadInput, error);
        console.result(QStringLiteral("read %1 bytes from %2 into '%3'").arg(engine.savedata.size()).arg(Hex(offset)).arg(path),
                       {{"command", "flash read"}, {"address", offset}, {"bytes", engine.savedata.size()}, {"file", path}});
        return end(ExitDone);
    }
    if (action == QLatin1String("verify"))
        return compared();
    if (action == QLatin1String("write")) {
        console.result(QStringLiteral("wrote %1 bytes at %2%3").arg(data.size()).arg(Hex(offset)).arg(verify ? ", verified" : ""),
                       {{"command", "flash write"}, {"address", offset}, {"bytes", data.size()}, {"verified", verify}});
        return end(ExitDone);
    }
    console.result(args.has("offset") ? QStringLiteral("erased the unit holding %1").arg(Hex(offset))
                                       : QStringLiteral("erased the chip"),
                   {{"command", "flash erase"}, {"address", args.has("offset") ? offset : -1}});
    end(ExitDone);
}

void FlashCommand::mainFailed()
{
    if (stopping)
        return end(ExitInterrupted);
    // The engine's own read-back of a write differed: read the range again to say where.
    if (args.action() == QLatin1String("write") && last_hint == QStringLiteral("提示:读校验失败") && last_message.isEmpty())
        return startCompare(Stage::Recheck);
    end(ExitChipRefused, last_message.isEmpty() ? last_hint : last_message);
}

void FlashCommand::compared()
{
    const Mismatch m = Compare(data, engine.savedata);
    // Compare returns first < 0 when the ranges agree; otherwise first is the byte index within
    // data, so the flash address is offset + first.
    if (m.first < 0) {
        console.result(QStringLiteral("verified %1 bytes at %2").arg(data.size()).arg(Hex(offset)),
                       {{"command", "flash verify"}, {"address", offset}, {"bytes", data.size()}, {"equal", true}});
        return end(ExitDone);
    }
    // A recheck after a failed write also lands here, so the command field names the action rather
    // than always verify.
    console.result(QStringLiteral("mismatch at %1: %2 of %3 bytes differ").arg(Hex(offset + m.first)).arg(m.count).arg(data.size()),
                   {{"command", QStringLiteral("flash ") + args.action()},
                    {"equal", false},
                    {"first", offset + m.first},
                    {"count", m.count}});
    end(ExitMismatch, QStringLiteral("verify mismatch at %1 ('%2' byte %3): %4 bytes differ")
                          .arg(Hex(offset + m.first), path)
                          .arg(m.first)
                          .arg(m.count));
}

void FlashCommand::interrupt()
{
    stopping = true;
    // With the engine idle nothing will finish, so the command ends now; otherwise Stop is asked
    // for, and the end comes through onFinished.
    if (engine.select_step == SpiFlashEngine::Idle)
        return end(ExitInterrupted);
    engine.Stop();
}

void FlashCommand::abandon()
{
    // Over is set without emitting ended, so any later finished signal is ignored and end does
    // nothing.
    stage = Stage::Over;
    engine.Abandon();
}

ProgressState FlashCommand::progress() const
{
    ProgressState state;
    state.stage = StageName(engine.phase);
    state.done = engine.phase_done;
    state.total = engine.phase_total;
    // The time since the engine's current phase began, so each phase's rate starts afresh.
    state.elapsed_ms = engine.now() - engine.phase_started;
    return state;
}

void FlashCommand::end(int code, const QString &text)
{
    // Only the first end emits; Over also stops onFinished from routing anything further.
    if (stage == Stage::Over)
        return;
    stage = Stage::Over;
    emit ended(code, text);
}
