#include "session/adaptersession.h"

#include <QTimer>

const AdapterSession::DeviceIdentity AdapterSession::deviceIdentities[2] = {
    {1, 0x0483, 0x5750},
    {2, 0x30CC, 0xAE01},
};

namespace {
// The link module of the version poll.
constexpr ModuleHandle step_main{"main"};

constexpr int VersionPollInterval = 100;    // ms between "?V" requests
constexpr int VersionPollLimit = 3000;      // ms before the poll gives up
constexpr int PresenceCheckInterval = 1000; // ms between presence checks without hot-plug notices
} // namespace

AdapterSession::AdapterSession(HidBackend *backend, QObject *parent) : QObject(parent), backend(backend)
{
    send_v_timer = new QTimer(this);
    send_v_timer->setInterval(VersionPollInterval);
    connect(send_v_timer, &QTimer::timeout, this, &AdapterSession::Send_V_Command);
    send_v_overtimer = new QTimer(this);
    send_v_overtimer->setInterval(VersionPollLimit);
    connect(send_v_overtimer, &QTimer::timeout, this, &AdapterSession::Send_V_OverCommand);
    presence_timer = new QTimer(this);
    presence_timer->setInterval(PresenceCheckInterval);
    connect(presence_timer, &QTimer::timeout, this, &AdapterSession::DeviceChanged);
    connect(backend, &HidBackend::devicesChanged, this, &AdapterSession::DeviceChanged);
}

AdapterSession::~AdapterSession()
{
    ReleaseDevice();
}

QList<FoundAdapter> AdapterSession::FindAdapters() const
{
    QList<FoundAdapter> found;
    for (const DeviceIdentity &id : deviceIdentities) {
        for (const HidDeviceInfo &info : backend->enumerate(id.vendor_id, id.product_id))
            found.append({id.device_type, info});
    }
    return found;
}

bool AdapterSession::AdapterPresent() const
{
    for (const DeviceIdentity &id : deviceIdentities) {
        if (!backend->enumerate(id.vendor_id, id.product_id).isEmpty())
            return true;
    }
    return false;
}

void AdapterSession::ReleaseDevice()
{
    send_v_timer->stop();
    send_v_overtimer->stop();
    presence_timer->stop();
    if (device) {
        device->setInputHandler(nullptr);
        device->close();
        device.reset();
    }
    if (rcvClass) {
        rcvClass->setOutreport(nullptr);
        rcvClass->StopReplyWatch();
        rcvClass->over_time->stop();
        rcvClass->init_states();
    }
}

bool AdapterSession::OpenFirstAdapter(QString *error)
{
    device_type = 0;
    const QList<FoundAdapter> found = FindAdapters();
    if (found.isEmpty())
        return false;
    return OpenAdapter(found.first(), error);
}

bool AdapterSession::OpenAdapter(const FoundAdapter &adapter, QString *error)
{
    device_type = adapter.device_type;
    // Opening again while a device is still held (polling, or a loader that was not
    // updated) starts over with a fresh handle.
    ReleaseDevice();
    if (rcvClass)
        rcvClass->deleteLater();
    device = backend->open(adapter.info, error);
    if (!device)
        return false;
    rcvClass = new RcvData(device.get(), this);
    connect(&rcvClass->module(step_main), &LinkModule::received, this, &AdapterSession::DealData);
    emit linkOpened(rcvClass);
    RcvData *link = rcvClass;
    device->setInputHandler([link](const QByteArray &report) { link->SampleHandler(report); });
    if (!backend->hotPlugNotices())
        presence_timer->start();
    return true;
}

void AdapterSession::StartVersionPoll()
{
    send_v_timer->start();
    send_v_overtimer->start();
}

void AdapterSession::StopVersionPoll()
{
    send_v_timer->stop();
    send_v_overtimer->stop();
}

QString AdapterSession::PresenceNote() const
{
    if (backend->hotPlugNotices())
        return {};
    return QStringLiteral("热插拔通知不可用,每秒检查一次设备是否仍在连接");
}

void AdapterSession::Send_V_Command()
{
    if (!rcvClass)
        return;
    rcvClass->flag(step_main) = 1;
    rcvClass->SendData(rcvClass->GetSend(QByteArrayLiteral("?V \r\n")));
}

void AdapterSession::Send_V_OverCommand()
{
    StopVersionPoll();
    if (rcvClass)
        rcvClass->over_time->stop();
    emit versionFailed(QStringLiteral("版本信息获取失败."));
}

void AdapterSession::DealData(const Report &report)
{
    if (report.isOverTime()) {
        emit linkTimedOut();
        return;
    }
    if (!rcvClass || rcvClass->flag(step_main) != 1 || !report.startsWith("!V"))
        return;
    rcvClass->flag(step_main) = 0;
    StopVersionPoll();
    emit versionReceived(report.textBytes());
}

void AdapterSession::DeviceChanged()
{
    if (!device)
        return;
    // The open device is still there when its path is listed under either identity; a second
    // adapter of the same identity does not keep an unplugged one counted as present.
    const QString path = device->info().path;
    for (const FoundAdapter &adapter : FindAdapters()) {
        if (adapter.info.path == path)
            return;
    }
    emit adapterGone(QStringLiteral("设备已断开连接"));
}
