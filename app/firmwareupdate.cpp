#include "app/firmwareupdate.h"

#include "app/firmware.h"
#include "app/tavrik.h"
#include "link/hexfile.h"
#include "link/protocol.h"
#include "link/rcvdata.h"
#include "support/prompts.h"
#include "support/runfolder.h"
#include "support/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>

namespace {
void information(const QString &text, QWidget *parent)
{
    Prompts::instance().message(QMessageBox::Information, QStringLiteral("提示"), text, parent);
}
} // namespace

FirmwareUpdate::FirmwareUpdate(Tavrik &window) : QObject(&window), window(window)
{
    loader_wait_timer = new QTimer(this);
    loader_wait_timer->setInterval(LoaderPollInterval);
    connect(loader_wait_timer, &QTimer::timeout, this, &FirmwareUpdate::WaitForLoader);
}

void FirmwareUpdate::Cancel()
{
    loader_wait = LoaderWait::None;
    loader_wait_timer->stop();
}

void FirmwareUpdate::CheckFirmware(const QByteArray &text)
{
    const VersionReply reply = ParseVersionReply(text);
    if (!reply.has_boot)
        return;
    window.product_num = reply.psn;
    if (reply.has_app)
        window.Firmware = reply.app;
    model = ModelByBoot(reply.boot);
    const auto agrees = [this](const QString &question) {
        return Prompts::instance().question(QStringLiteral("提示"), question, QMessageBox::Yes | QMessageBox::No,
                                            &window) == QMessageBox::Yes;
    };
    // Only the loader runs: nothing to connect until a firmware has been written.
    if (!reply.has_app && !agrees(QStringLiteral("当前处于BOOT区，请更新！")))
        return;
    const QString folder = runfolder::FilePath(QStringLiteral("HexFile"));
    if (!QFileInfo::exists(folder)) {
        information(QStringLiteral("当前程序运行路径未发现HexFile文件夹!"), &window);
        return;
    }
    if (!model)
        return;
    const QString key = QLatin1String(model->key);
    const QString file = HexFileOfModel(GetFileName(folder), key);
    if (!reply.has_app) {
        if (file.isEmpty())
            information(QStringLiteral("安装路径下的HexFile文件夹下未找到%1的Hex文件!").arg(key), &window);
        else if (LoadImage(file))
            Update_boot();
        return;
    }
    if (file.isEmpty() || HexFileVersion(file, key) == window.Firmware)
        window.action_open();
    else if (agrees(QStringLiteral("当前版本与Hex文件版本不一样，是否更新?")) && LoadImage(file))
        Update_Version();
    else
        window.action_open(); // declined, or the file is unfit: the running firmware stays in use
}

bool FirmwareUpdate::LoadImage(const QString &fileName)
{
    const QString path = runfolder::FilePath(QStringLiteral("HexFile/") + fileName);
    const HexImage image = GetHexData(path, QByteArray(model->start).toUInt(nullptr, 16));
    QString refusal;
    if (!image.error.isEmpty())
        refusal = QStringLiteral("无法读取Hex文件%1: %2").arg(fileName, image.error);
    else if (!image.bad_lines.isEmpty())
        refusal =
            QStringLiteral("Hex文件%1第%2行记录校验错误,不能用于更新!").arg(fileName).arg(image.bad_lines.first());
    else if (image.data.isEmpty())
        refusal = QStringLiteral("Hex文件%1中没有程序数据,不能用于更新!").arg(fileName);
    if (!refusal.isEmpty()) {
        Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"), refusal, &window);
        return false;
    }
    data_hex = image.data;
    update_version = HexFileVersion(fileName, QLatin1String(model->key));
    checkValue = QStringLiteral("%1").arg(GetCheckValue(data_hex), 8, 16, QLatin1Char('0'));
    return true;
}

void FirmwareUpdate::Update_Version()
{
    window.DealSetVoltage(QStringLiteral("准备更新..."));
    window.progress_bar->setValue(0);
    const QString guard = settings::open().value(settings::GuardWord, settings::DefaultGuardWord).toString();
    window.rcvClass->SendData(window.rcvClass->GetSend("?U " + guard.toLatin1() + " \r\n"));
    // The adapter restarts in its loader: this handle is gone, a new one comes with it.
    window.ReleaseDevice();
    loader_wait = LoaderWait::Leaving;
    loader_wait_clock.start();
    loader_wait_timer->start();
}

void FirmwareUpdate::EndLoaderWait(const QString &text)
{
    Cancel();
    window.action_close();
    information(text, &window);
}

void FirmwareUpdate::WaitForLoader()
{
    const bool present = window.AdapterPresent();
    if (loader_wait == LoaderWait::Leaving) {
        if (!present) {
            loader_wait = LoaderWait::Returning;
            loader_wait_clock.start();
        } else if (loader_wait_clock.elapsed() > LoaderLeaveLimit) {
            EndLoaderWait(QStringLiteral("适配器未进入升级模式,更新已取消,请重新打开设备!"));
        }
        return;
    }
    if (loader_wait != LoaderWait::Returning)
        return;
    if (!present) {
        if (loader_wait_clock.elapsed() > LoaderReturnLimit)
            EndLoaderWait(QStringLiteral("等待适配器重新连接超时,请重新插拔适配器后再打开设备!"));
        return;
    }
    Cancel();
    QString error;
    if (!window.OpenFirstAdapter(&error)) {
        window.action_close();
        information(error.isEmpty() ? QStringLiteral("未找到设备!") : error, &window);
        return;
    }
    StartTransfer();
}

void FirmwareUpdate::Update_boot()
{
    window.DealSetVoltage(QStringLiteral("准备更新..."));
    window.progress_bar->setValue(0);
    StartTransfer();
}

void FirmwareUpdate::StartTransfer()
{
    window.rcvClass->step_update = 1;
    multiple = 0;
    sumlength = 0;
    listlength = data_hex.size();
    sendemptylist = 0;
    SendUpdate(UpdateStartLine(model->start, listlength));
}

void FirmwareUpdate::SendUpdate(const QByteArray &line, const QByteArray &data)
{
    window.rcvClass->SendData(window.rcvClass->GetSend(line, data));
}

void FirmwareUpdate::ShowProgress()
{
    if (listlength > 0)
        window.progress_bar->setValue(int(qint64(sumlength) * 100 / listlength));
}

void FirmwareUpdate::UpDate(const Report &report)
{
    RcvData *link = window.rcvClass;
    if (report.isOverTime() || !link)
        return;
    const QString error = CheckCommand(report.textBytes());
    if (!error.isEmpty()) {
        link->over_time->stop();
        window.action_close();
        information(error, &window);
        return;
    }
    if (link->step_update != 1)
        return;
    if (report.startsWith("!W")) {
        const int first = qMin(protocol::ChunkSize, listlength);
        SendUpdate(protocol::ChunkLine(first), data_hex.left(first));
        multiple = 1;
        sumlength = first;
        window.DealSetVoltage(QStringLiteral("开始更新..."));
        return;
    }
    if (!report.startsWith("!D"))
        return;
    if (report.startsWith("!D 00 FF OK")) {
        link->step_update = 0;
        window.Firmware = update_version;
        ShowProgress();
        window.action_open();
        window.DealSetVoltage(QStringLiteral("更新成功!"));
        information(QStringLiteral("更新成功!"), &window);
        return;
    }
    const int left = listlength - protocol::ChunkSize * multiple;
    if (left >= protocol::ChunkSize) {
        SendUpdate(protocol::ChunkLine(protocol::ChunkSize),
                   data_hex.mid(protocol::ChunkSize * multiple, protocol::ChunkSize));
        ++multiple;
        sumlength += protocol::ChunkSize;
    } else if (left <= 0 && !sendemptylist) {
        SendUpdate("?D 0 0 \r\n");
        sendemptylist = 1;
    } else if (left <= 0) {
        SendUpdate("?D 00 FF \r\n", CheckValueBytes(checkValue.toUInt(nullptr, 16)));
    } else {
        SendUpdate(protocol::ChunkLine(left), data_hex.right(left));
        sumlength += left;
        ++multiple;
    }
    ShowProgress();
}
