/*
 * Ties the session's version replies to the firmware check and passes the updater's stage,
 * progress and outcome on as this object's signals. CheckFirmware first lets the updater take a
 * reply it is waiting for. Otherwise it records the serial number, firmware and model on the
 * session and asks the user about an update. It then either starts one through LoadImage and
 * Update_Version or Update_boot, or emits firmwareReady. Written and Failed report how an update
 * ended; most failures ask the window to close the device.
 */
#include "app/firmwareupdate.h"

#include "session/adaptersession.h"
#include "session/firmware.h"
#include "session/runfolder.h"
#include "session/settings.h"
#include "support/prompts.h"

#include <QFileInfo>

namespace {
void information(const QString &text, QWidget *parent)
{
    Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"), text, parent);
}
} // namespace

FirmwareUpdate::FirmwareUpdate(AdapterSession &session, QWidget *dialogParent)
    : QObject(dialogParent), session(session), dialogParent(dialogParent), engine(session)
{
    connect(&session, &AdapterSession::versionReceived, this, &FirmwareUpdate::CheckFirmware);
    connect(&engine, &FirmwareUpdater::stageChanged, this, &FirmwareUpdate::stageChanged);
    connect(&engine, &FirmwareUpdater::progress, this, &FirmwareUpdate::progress);
    connect(&engine, &FirmwareUpdater::writingStarted, this,
            [this] { emit status(QStringLiteral("开始更新...")); });
    connect(&engine, &FirmwareUpdater::written, this, &FirmwareUpdate::Written);
    connect(&engine, &FirmwareUpdater::failed, this, &FirmwareUpdate::Failed);
}

bool FirmwareUpdate::StillOpen(const HidDevice *asked)
{
    // DeviceChanged runs only while the asked device is still the session's, so a pending unplug
    // notice is handled now; the second comparison then sees whether that closed it.
    if (asked && session.device.get() == asked)
        session.DeviceChanged();
    return asked && session.device.get() == asked;
}

void FirmwareUpdate::CheckFirmware(const QByteArray &text)
{
    // A reply the running update is waiting for is consumed there and not checked again.
    if (engine.TakeVersion(text))
        return;
    const VersionReply reply = ParseVersionReply(text);
    // Text without a BOOT field is not a reply this check acts on.
    if (!reply.has_boot)
        return;
    session.product_num = reply.psn;
    if (reply.has_app)
        session.Firmware = reply.app;
    session.model = ModelByBoot(reply.boot);
    const HidDevice *const asked = session.device.get();
    enum class Answer { Yes, No, Gone };
    // `asked` is taken before any prompt; after the modal question returns, Gone means the device
    // went away meanwhile, the answer is ignored and the caller must stop.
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
    // An unknown BOOT value leaves no model: nothing is updated and firmwareReady is not emitted.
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
    // An update is offered only when a file exists and the version in its name differs from the
    // running one; equal versions fall through to firmwareReady.
    if (!file.isEmpty() && HexFileVersion(file, key) != session.Firmware) {
        const Answer answer = ask(QStringLiteral("当前版本与Hex文件版本不一样，是否更新?"));
        if (answer == Answer::Gone)
            return;
        if (answer == Answer::Yes) {
            if (LoadImage(file)) {
                Update_Version();
                return;
            }
            // An unfit file falls back to the running firmware, unless the device vanished while
            // the warning was up.
            if (!StillOpen(asked))
                return;
        }
    }
    // Up to date, declined, or the file is unfit: the running firmware stays in use.
    emit firmwareReady();
}

bool FirmwareUpdate::LoadImage(const QString &fileName)
{
    const HexImage image = engine.LoadImage(runfolder::FilePath(QStringLiteral("HexFile/") + fileName));
    // When usable() fails, the reason shown is the loader's error text, or else the first bad
    // record line (0 if the list is empty).
    if (image.usable())
        return true;
    const QString refusal =
        !image.error.isEmpty()
            ? QStringLiteral("Hex文件%1不能用于更新: %2").arg(fileName, image.error)
            : QStringLiteral("Hex文件%1第%2行记录校验错误,不能用于更新!").arg(fileName).arg(image.bad_lines.value(0));
    Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"), refusal, dialogParent);
    return false;
}

void FirmwareUpdate::Update_Version()
{
    emit status(QStringLiteral("准备更新..."));
    emit progress(0);
    // Only this path passes the guard word from settings; the loader path below starts without
    // one.
    engine.Update_Version(settings::UpdateGuardWord());
}

void FirmwareUpdate::Update_boot()
{
    emit status(QStringLiteral("准备更新..."));
    emit progress(0);
    engine.Update_boot();
}

void FirmwareUpdate::Written()
{
    emit firmwareReady();
    emit status(QStringLiteral("更新成功!"));
    information(QStringLiteral("更新成功!"), dialogParent);
}

void FirmwareUpdate::Failed(FirmwareUpdater::Failure failure, const QString &detail)
{
    using Failure = FirmwareUpdater::Failure;
    QString text;
    switch (failure) {
    case Failure::TimedOut:  // the link has shown its time-out: the device stays open
    case Failure::NoVersion: // the session has shown that the version did not come
        return;
    case Failure::Refused:
        text = detail;
        break;
    case Failure::NotLeft:
        text = QStringLiteral("适配器未进入升级模式,更新已取消,请重新打开设备!");
        break;
    case Failure::NotBack:
        text = QStringLiteral("等待适配器重新连接超时,请重新插拔适配器后再打开设备!");
        break;
    case Failure::NotOpened:
        text = QStringLiteral("无法打开重新连接的适配器%1,请重新插拔适配器后再打开设备!")
                   .arg(detail.isEmpty() ? QString() : QStringLiteral("(%1)").arg(detail));
        break;
    case Failure::StillApplication:
        text = QStringLiteral("适配器重新连接后仍在运行应用程序,没有进入升级模式,未写入固件。请重新打开设备!");
        break;
    }
    // The remaining failures close the device first and then tell the user why.
    emit closeRequested();
    information(text, dialogParent);
}
