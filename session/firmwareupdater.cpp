#include "session/firmwareupdater.h"

#include "link/rcvdata.h"
#include "link/transfer.h"
#include "session/firmware.h"

#include <QFileInfo>
#include <QTimer>

// The link module this file talks to.
constexpr ModuleHandle step_update{"update"};

FirmwareUpdater::FirmwareUpdater(AdapterSession &session, QObject *parent)
    : QObject(parent), session(session), transfer(new Transfer({0, Transfer::Pacing::PerReply, false}, this))
{
    loader_wait_timer = new QTimer(this);
    loader_wait_timer->setInterval(LoaderPollInterval);
    connect(loader_wait_timer, &QTimer::timeout, this, &FirmwareUpdater::WaitForLoader);
    connect(&session, &AdapterSession::linkOpened, this, &FirmwareUpdater::LinkOpened);
    connect(&session, &AdapterSession::versionFailed, this, [this] {
        if (stage == Stage::Confirming)
            Fail(Failure::NoVersion);
    });
}

void FirmwareUpdater::LinkOpened(RcvData *link)
{
    connect(&link->module(step_update), &LinkModule::received, this, &FirmwareUpdater::UpDate);
}

void FirmwareUpdater::SetStage(Stage next)
{
    stage = next;
    if (stage != Stage::Leaving && stage != Stage::Returning)
        loader_wait_timer->stop();
    emit stageChanged();
}

void FirmwareUpdater::Cancel()
{
    transfer->stop();
    if (stage == Stage::Writing && session.rcvClass)
        session.rcvClass->flag(step_update) = 0;
    SetStage(Stage::None);
}

void FirmwareUpdater::Fail(Failure failure, const QString &detail)
{
    Cancel();
    emit failed(failure, detail);
}

qint64 FirmwareUpdater::writtenBytes() const
{
    return transfer->sentBytes();
}

HexImage FirmwareUpdater::LoadImage(const QString &path)
{
    const AdapterModel *model = session.model;
    const HexImage image = GetHexData(path, model->startAddress(), model->flashSize());
    if (!image.usable())
        return image;
    data_hex = image.data;
    update_version = HexFileVersion(QFileInfo(path).fileName(), QLatin1String(model->key));
    checkValue = QStringLiteral("%1").arg(GetCheckValue(data_hex), 8, 16, QLatin1Char('0'));
    return image;
}

void FirmwareUpdater::Update_Version(const QString &guardWord)
{
    session.rcvClass->SendData(session.rcvClass->GetSend("?U " + guardWord.toLatin1() + " \r\n"));
    // The adapter restarts in its loader: this handle is gone, a new one comes with it.
    bystanders = session.OtherAdapterPaths();
    session.ReleaseDevice();
    SetStage(Stage::Leaving);
    loader_wait_clock.start();
    loader_wait_timer->start();
}

std::optional<FoundAdapter> FirmwareUpdater::UpdatedAdapter() const
{
    if (const std::optional<FoundAdapter> same = session.FindOpenedAgain(bystanders))
        return same;
    // A lone newcomer is the one that restarted, whatever its loader calls itself.
    QList<FoundAdapter> newcomers;
    for (const FoundAdapter &adapter : session.FindAdapters()) {
        if (!bystanders.contains(adapter.info.path))
            newcomers << adapter;
    }
    if (newcomers.size() == 1)
        return newcomers.first();
    return std::nullopt;
}

void FirmwareUpdater::WaitForLoader()
{
    if (stage == Stage::Leaving) {
        if (!session.FindOpenedAgain(bystanders)) {
            SetStage(Stage::Returning);
            loader_wait_clock.start();
        } else if (loader_wait_clock.elapsed() > LoaderLeaveLimit) {
            Fail(Failure::NotLeft);
        }
        return;
    }
    if (stage != Stage::Returning)
        return;
    const bool late = loader_wait_clock.elapsed() > LoaderReturnLimit;
    const std::optional<FoundAdapter> back = UpdatedAdapter();
    if (!back) {
        if (late)
            Fail(Failure::NotBack);
        return;
    }
    // The returning adapter may be listed before it can be opened (its device node still
    // without its permissions): try again at the next poll, up to the limit.
    QString error;
    if (!session.OpenAdapter(*back, &error)) {
        if (late)
            Fail(Failure::NotOpened, error);
        return;
    }
    // Its version reply tells whether it came back in its loader (TakeVersion).
    SetStage(Stage::Confirming);
    session.StartVersionPoll();
}

bool FirmwareUpdater::TakeVersion(const QByteArray &text)
{
    if (stage != Stage::Confirming)
        return false;
    const VersionReply reply = ParseVersionReply(text);
    if (!reply.has_boot || reply.has_app)
        Fail(Failure::StillApplication);
    else
        StartTransfer();
    return true;
}

void FirmwareUpdater::Update_boot()
{
    StartTransfer();
}

void FirmwareUpdater::StartTransfer()
{
    SetStage(Stage::Writing);
    session.rcvClass->flag(step_update) = 1;
    listlength = data_hex.size();
    sendemptylist = 0;
    transfer->start(session.rcvClass, UpdateStartLine(session.model->start, listlength), data_hex);
}

void FirmwareUpdater::SendUpdate(const QByteArray &line, const QByteArray &data)
{
    session.rcvClass->SendData(session.rcvClass->GetSend(line, data));
}

void FirmwareUpdater::ShowProgress()
{
    if (listlength > 0)
        emit progress(int(transfer->sentBytes() * 100 / listlength));
}

void FirmwareUpdater::UpDate(const Report &report)
{
    RcvData *link = session.rcvClass;
    if (stage != Stage::Writing || !link)
        return;
    // No reply in time, or a write that failed (the link tells why): the update stops where it
    // is, the device stays open and the adapter stays in its loader.
    if (report.isOverTime())
        return Fail(Failure::TimedOut);
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        link->over_time->stop();
        return Fail(Failure::Refused, error);
    }
    if (link->flag(step_update) != 1)
        return;
    // The image in chunks, one per "!D"; after its last "!D" the end mark, then the final frame
    // with the check value, sent again on each "!D" until the loader confirms it.
    const bool accepted = report.startsWith("!W");
    if (!accepted && !report.startsWith("!D"))
        return;
    if (report.startsWith("!D 00 FF OK")) {
        Cancel();
        session.Firmware = update_version;
        ShowProgress();
        emit written();
        return;
    }
    if (transfer->active()) {
        const Transfer::Step step = transfer->take(report).step;
        if (step == Transfer::Step::Accepted)
            emit writingStarted();
        if (step == Transfer::Step::Written) {
            SendUpdate("?D 0 0 \r\n");
            sendemptylist = 1;
        }
    } else if (!accepted && sendemptylist) {
        SendUpdate("?D 00 FF \r\n", CheckValueBytes(checkValue.toUInt(nullptr, 16)));
    }
    if (!accepted)
        ShowProgress();
}
