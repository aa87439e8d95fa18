#include "app/firmwareupdate.h"

#include "link/hexfile.h"
#include "link/rcvdata.h"
#include "link/transfer.h"
#include "session/adaptersession.h"
#include "session/firmware.h"
#include "support/prompts.h"
#include "support/runfolder.h"
#include "support/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

// The link module this file talks to.
constexpr ModuleHandle step_update{"update"};

namespace {
void information(const QString &text, QWidget *parent)
{
    Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"), text, parent);
}
} // namespace

FirmwareUpdate::FirmwareUpdate(AdapterSession &session, QWidget *dialogParent)
    : QObject(dialogParent),
      session(session),
      dialogParent(dialogParent),
      transfer(new Transfer({0, Transfer::Pacing::PerReply, false}, this))
{
    loader_wait_timer = new QTimer(this);
    loader_wait_timer->setInterval(LoaderPollInterval);
    connect(loader_wait_timer, &QTimer::timeout, this, &FirmwareUpdate::WaitForLoader);
    connect(&session, &AdapterSession::linkOpened, this, &FirmwareUpdate::LinkOpened);
    connect(&session, &AdapterSession::versionReceived, this, &FirmwareUpdate::CheckFirmware);
}

void FirmwareUpdate::LinkOpened(RcvData *link)
{
    connect(&link->module(step_update), &LinkModule::received, this, &FirmwareUpdate::UpDate);
}

void FirmwareUpdate::SetStage(Stage next)
{
    stage = next;
    if (stage != Stage::Leaving && stage != Stage::Returning)
        loader_wait_timer->stop();
    emit stageChanged();
}

void FirmwareUpdate::Cancel()
{
    transfer->stop();
    if (stage == Stage::Writing && session.rcvClass)
        session.rcvClass->flag(step_update) = 0;
    SetStage(Stage::None);
}

bool FirmwareUpdate::StillOpen(const HidDevice *asked)
{
    if (asked && session.device.get() == asked)
        session.DeviceChanged();
    return asked && session.device.get() == asked;
}

void FirmwareUpdate::CheckFirmware(const QByteArray &text)
{
    const VersionReply reply = ParseVersionReply(text);
    if (stage == Stage::Confirming) {
        ConfirmLoader(reply);
        return;
    }
    if (!reply.has_boot)
        return;
    session.product_num = reply.psn;
    if (reply.has_app)
        session.Firmware = reply.app;
    session.model = ModelByBoot(reply.boot);
    const HidDevice *const asked = session.device.get();
    enum class Answer { Yes, No, Gone };
    const auto ask = [this, asked](const QString &question) {
        const bool yes =
            Prompts::instance().question(QStringLiteral("提示"), question, QMessageBox::Yes | QMessageBox::No,
                                         dialogParent) == QMessageBox::Yes;
        if (!StillOpen(asked))
            return Answer::Gone;
        return yes ? Answer::Yes : Answer::No;
    };
    // Only the loader runs: nothing to connect until a firmware has been written.
    if (!reply.has_app && ask(QStringLiteral("当前处于BOOT区，请更新！")) != Answer::Yes)
        return;
    const QString folder = runfolder::FilePath(QStringLiteral("HexFile"));
    if (!QFileInfo::exists(folder)) {
        information(QStringLiteral("当前程序运行路径未发现HexFile文件夹!"), dialogParent);
        return;
    }
    if (!session.model)
        return;
    const QString key = QLatin1String(session.model->key);
    const QString file = HexFileOfModel(GetFileName(folder), key);
    if (!reply.has_app) {
        if (file.isEmpty())
            information(QStringLiteral("安装路径下的HexFile文件夹下未找到%1的Hex文件!").arg(key), dialogParent);
        else if (LoadImage(file))
            Update_boot();
        return;
    }
    if (!file.isEmpty() && HexFileVersion(file, key) != session.Firmware) {
        const Answer answer = ask(QStringLiteral("当前版本与Hex文件版本不一样，是否更新?"));
        if (answer == Answer::Gone)
            return;
        if (answer == Answer::Yes) {
            if (LoadImage(file)) {
                Update_Version();
                return;
            }
            if (!StillOpen(asked))
                return;
        }
    }
    // Up to date, declined, or the file is unfit: the running firmware stays in use.
    emit firmwareReady();
}

bool FirmwareUpdate::LoadImage(const QString &fileName)
{
    const QString path = runfolder::FilePath(QStringLiteral("HexFile/") + fileName);
    const HexImage image = GetHexData(path, session.model->startAddress(), session.model->flashSize());
    QString refusal;
    if (!image.error.isEmpty())
        refusal = QStringLiteral("Hex文件%1不能用于更新: %2").arg(fileName, image.error);
    else if (!image.bad_lines.isEmpty())
        refusal =
            QStringLiteral("Hex文件%1第%2行记录校验错误,不能用于更新!").arg(fileName).arg(image.bad_lines.first());
    if (!refusal.isEmpty()) {
        Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"), refusal, dialogParent);
        return false;
    }
    data_hex = image.data;
    update_version = HexFileVersion(fileName, QLatin1String(session.model->key));
    checkValue = QStringLiteral("%1").arg(GetCheckValue(data_hex), 8, 16, QLatin1Char('0'));
    return true;
}

void FirmwareUpdate::Update_Version()
{
    emit status(QStringLiteral("准备更新..."));
    emit progress(0);
    const QString guard = settings::open().value(settings::GuardWord, settings::DefaultGuardWord).toString();
    session.rcvClass->SendData(session.rcvClass->GetSend("?U " + guard.toLatin1() + " \r\n"));
    // The adapter restarts in its loader: this handle is gone, a new one comes with it.
    bystanders = session.OtherAdapterPaths();
    session.ReleaseDevice();
    SetStage(Stage::Leaving);
    loader_wait_clock.start();
    loader_wait_timer->start();
}

void FirmwareUpdate::EndLoaderWait(const QString &text)
{
    Cancel();
    emit closeRequested();
    information(text, dialogParent);
}

std::optional<FoundAdapter> FirmwareUpdate::UpdatedAdapter() const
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

void FirmwareUpdate::WaitForLoader()
{
    if (stage == Stage::Leaving) {
        if (!session.FindOpenedAgain(bystanders)) {
            SetStage(Stage::Returning);
            loader_wait_clock.start();
        } else if (loader_wait_clock.elapsed() > LoaderLeaveLimit) {
            EndLoaderWait(QStringLiteral("适配器未进入升级模式,更新已取消,请重新打开设备!"));
        }
        return;
    }
    if (stage != Stage::Returning)
        return;
    const bool late = loader_wait_clock.elapsed() > LoaderReturnLimit;
    const std::optional<FoundAdapter> back = UpdatedAdapter();
    if (!back) {
        if (late)
            EndLoaderWait(QStringLiteral("等待适配器重新连接超时,请重新插拔适配器后再打开设备!"));
        return;
    }
    // The returning adapter may be listed before it can be opened (its device node still
    // without its permissions): try again at the next poll, up to the limit.
    QString error;
    if (!session.OpenAdapter(*back, &error)) {
        if (late)
            EndLoaderWait(QStringLiteral("无法打开重新连接的适配器%1,请重新插拔适配器后再打开设备!")
                              .arg(error.isEmpty() ? QString() : QStringLiteral("(%1)").arg(error)));
        return;
    }
    // Its version reply tells whether it came back in its loader (ConfirmLoader).
    SetStage(Stage::Confirming);
    session.StartVersionPoll();
}

void FirmwareUpdate::ConfirmLoader(const VersionReply &reply)
{
    if (!reply.has_boot || reply.has_app) {
        EndLoaderWait(QStringLiteral("适配器重新连接后仍在运行应用程序,没有进入升级模式,未写入固件。请重新打开设备!"));
        return;
    }
    StartTransfer();
}

void FirmwareUpdate::Update_boot()
{
    emit status(QStringLiteral("准备更新..."));
    emit progress(0);
    StartTransfer();
}

void FirmwareUpdate::StartTransfer()
{
    SetStage(Stage::Writing);
    session.rcvClass->flag(step_update) = 1;
    listlength = data_hex.size();
    sendemptylist = 0;
    transfer->start(session.rcvClass, UpdateStartLine(session.model->start, listlength), data_hex);
}

void FirmwareUpdate::SendUpdate(const QByteArray &line, const QByteArray &data)
{
    session.rcvClass->SendData(session.rcvClass->GetSend(line, data));
}

void FirmwareUpdate::ShowProgress()
{
    if (listlength > 0)
        emit progress(int(transfer->sentBytes() * 100 / listlength));
}

void FirmwareUpdate::UpDate(const Report &report)
{
    RcvData *link = session.rcvClass;
    if (stage != Stage::Writing || !link)
        return;
    // No reply in time, or a write that failed (the link shows why): the update stops where it
    // is, the device stays open and "打开设备" starts over.
    if (report.isOverTime()) {
        Cancel();
        return;
    }
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        link->over_time->stop();
        Cancel();
        emit closeRequested();
        information(error, dialogParent);
        return;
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
        emit firmwareReady();
        emit status(QStringLiteral("更新成功!"));
        information(QStringLiteral("更新成功!"), dialogParent);
        return;
    }
    if (transfer->active()) {
        const Transfer::Step step = transfer->take(report).step;
        if (step == Transfer::Step::Accepted)
            emit status(QStringLiteral("开始更新..."));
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
