/*
 * Drives a FirmwareUpdater for "firmware update". attach creates the updater on the held session
 * and wires its signals to console lines and to end. prepare checks the optional FILE. start picks
 * the file, loads and checks the hex image, then either restarts the adapter into its loader or
 * writes to a loader that is already running. Failed, interrupt and abandon turn failures and
 * Ctrl-C into exit codes, telling how to recover when the adapter is left in its loader, and end
 * lets only the first exit through.
 */
#include "cli/firmwareupdatecommand.h"

#include "cli/console.h"
#include "cli/firmwarecommand.h"
#include "session/firmware.h"
#include "session/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

void FirmwareUpdateCommand::attach(AdapterSession &held)
{
    session = &held;
    updater = std::make_unique<FirmwareUpdater>(held);
    connect(session, &AdapterSession::versionReceived, updater.get(), &FirmwareUpdater::TakeVersion);
    connect(updater.get(), &FirmwareUpdater::stageChanged, this, [this] {
        if (updater->stage == FirmwareUpdater::Stage::Returning)
            console.detail(QStringLiteral("the adapter left the bus to restart in its loader"));
        else if (updater->stage == FirmwareUpdater::Stage::Confirming)
            console.detail(QStringLiteral("the adapter is back, asking its version"));
    });
    connect(updater.get(), &FirmwareUpdater::writingStarted, this, [this] {
        // The clock starts only here, so progress shows nothing until the loader takes the image.
        writing_clock.start();
        console.detail(QStringLiteral("the loader takes the image, writing"));
    });
    connect(updater.get(), &FirmwareUpdater::written, this, [this] {
        // Marks the job done for bytes(), which reports the image length only after a successful
        // write.
        written = true;
        console.endProgress();
        console.result(QStringLiteral("firmware %1 written from %2").arg(updater->update_version, file),
                       {{"command", "firmware update"},
                        {"serial", session->product_num},
                        {"firmware", updater->update_version},
                        {"file", file},
                        {"bytes", updater->listlength}});
        end(ExitDone);
    });
    connect(updater.get(), &FirmwareUpdater::failed, this, &FirmwareUpdateCommand::Failed);
}

int FirmwareUpdateCommand::prepare(QString *error)
{
    // The words are 'firmware', 'update' and at most one FILE, so three words at most.
    if (args.words.size() > 3) {
        *error = QStringLiteral("'firmware update' takes one file at most");
        return ExitBadInput;
    }
    file = args.words.value(2);
    // An empty FILE means start finds the file later, from the adapter's model.
    if (!file.isEmpty() && !QFileInfo(file).isFile()) {
        *error = QStringLiteral("'%1': no such file").arg(file);
        return ExitBadInput;
    }
    return ExitDone;
}

void FirmwareUpdateCommand::start(RcvData *)
{
    const VersionReply version = ParseVersionReply(reply);
    // Stored on the session; the written handler reads product_num for its result fields.
    session->product_num = version.psn;
    session->model = ModelByBoot(version.boot);
    const AdapterModel *model = session->model;
    if (!model)
        return end(ExitNoAdapter, QStringLiteral("the adapter's boot version %1 names no known model").arg(version.boot));
    if (file.isEmpty()) {
        const QString folder = FirmwareFolder();
        const QString found = HexFileOfModel(GetFileName(folder), QLatin1String(model->key));
        if (found.isEmpty())
            return end(ExitBadInput,
                       QStringLiteral("no firmware file for %1 in '%2'").arg(QLatin1String(model->name), folder));
        // A found file is kept as a full path in the HexFile folder, while a FILE the user named
        // stays as given.
        file = QDir(folder).filePath(found);
    }
    const HexImage image = updater->LoadImage(file);
    if (!image.error.isEmpty())
        return end(ExitBadInput, QStringLiteral("'%1' cannot be written into the %2: %3")
                                     .arg(file, QLatin1String(model->name), image.error));
    // Only the first bad line is named, and any checksum failure stops the command before the
    // adapter is touched.
    if (!image.bad_lines.isEmpty())
        return end(ExitBadInput, QStringLiteral("'%1' line %2: the record fails its checksum").arg(file).arg(image.bad_lines.first()));
    // has_app chooses the path: an adapter running its application gets the guard word and
    // restarts into its loader, while one running only its loader is written at once.
    if (version.has_app) {
        console.note(QStringLiteral("%1: firmware %2, writing %3; the adapter restarts in its loader")
                         .arg(version.psn, version.app, updater->update_version));
        updater->Update_Version(settings::UpdateGuardWord());
    } else {
        console.note(QStringLiteral("%1 runs its loader, writing %2").arg(version.psn, updater->update_version));
        updater->Update_boot();
    }
}

void FirmwareUpdateCommand::Failed(FirmwareUpdater::Failure failure, const QString &detail)
{
    using Failure = FirmwareUpdater::Failure;
    switch (failure) {
    case Failure::Refused:
        tellRecovery();
        return end(ExitChipRefused, QStringLiteral("the adapter's loader refused the image from '%1': %2").arg(file, detail));
    case Failure::TimedOut:
        tellRecovery();
        return end(ExitTimedOut, QStringLiteral("time-out: the adapter's loader stopped answering"));
    case Failure::NoVersion:
        return end(ExitTimedOut, QStringLiteral("time-out: the adapter did not tell its version after its restart"));
    case Failure::NotLeft:
        return end(ExitChipRefused, QStringLiteral("the adapter did not restart into its loader"));
    case Failure::StillApplication:
        return end(ExitChipRefused, QStringLiteral("the adapter came back running its application, not its loader: "
                                                   "nothing was written"));
    case Failure::NotBack:
        return end(ExitNoAdapter, QStringLiteral("the adapter did not come back after its restart"));
    case Failure::NotOpened:
        return end(ExitNoAdapter, QStringLiteral("the adapter came back but does not open: %1").arg(detail));
    }
}

void FirmwareUpdateCommand::tellRecovery()
{
    console.error(QStringLiteral("the adapter is left in its loader: 'tavrik-cli firmware update' writes its firmware"));
}

void FirmwareUpdateCommand::interrupt()
{
    // While the image is written, Ctrl-C is only reported; the command keeps running until the
    // updater signals written or failed.
    if (updater->stage == FirmwareUpdater::Stage::Writing) {
        console.error(QStringLiteral("the firmware is being written and is not stopped halfway; Ctrl-C again leaves "
                                     "the adapter in its loader"));
        return;
    }
    // Restarting, or back and not yet written: the adapter stays in its loader.
    const bool restarted = updater->running();
    updater->Cancel();
    if (restarted)
        tellRecovery();
    end(ExitInterrupted);
}

void FirmwareUpdateCommand::abandon()
{
    // over guards against ending twice: abandon after end, or a second abandon, does nothing.
    if (over)
        return;
    // Set without emitting ended, so a later end from an updater signal stays silent.
    over = true;
    if (updater->running())
        tellRecovery();
    updater->Cancel();
}

ProgressState FirmwareUpdateCommand::progress() const
{
    ProgressState state;
    // No bar before writingStarted: the clock is invalid until then, and an elapsed time would
    // mean nothing.
    if (updater->stage != FirmwareUpdater::Stage::Writing || !writing_clock.isValid())
        return state;
    state.stage = QStringLiteral("write");
    state.done = updater->writtenBytes();
    state.total = updater->listlength;
    state.elapsed_ms = writing_clock.elapsed();
    return state;
}

void FirmwareUpdateCommand::end(int code, const QString &text)
{
    // Only the first call emits ended; failures or signals that arrive after the exit are dropped.
    if (over)
        return;
    over = true;
    emit ended(code, text);
}
