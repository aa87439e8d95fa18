/*
 * Finds adapters under the two identities, opens one under a lock-file claim, builds its RcvData
 * link, and then watches it. Open first releases any held device, then takes the claim, opens
 * through the backend and routes input reports to the new link; ReleaseDevice undoes these steps.
 * The version poll sends "?V" every 100 ms until DealData sees a "!V" reply or 3 s pass. Without
 * hot-plug notices, presence is checked every second. After a departure, AwaitReturn looks every
 * 500 ms for an adapter matching `opened` and reopens it.
 */
#include "session/adaptersession.h"

#include "link/protocol.h"

#include <QDir>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

// The order matters: FindAdapters lists every adapter of type 1 before any of type 2, so
// OpenFirstAdapter prefers the first identity.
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
constexpr int ReturnCheckInterval = 500;    // ms between looks for an adapter awaited back

// The lock file that claims an adapter, named after its key.
QString ClaimFileName(const FoundAdapter &adapter)
{
    // A path key can hold slashes or colons; each character outside this set becomes '_', so
    // "a/b:c" gives the single file name part "a_b_c".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    return QStringLiteral("tavrik-adapter-%1.lock").arg(AdapterSession::AdapterKey(adapter).replace(unsafe, "_"));
}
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
    return_timer = new QTimer(this);
    return_timer->setInterval(ReturnCheckInterval);
    connect(return_timer, &QTimer::timeout, this, &AdapterSession::CheckReturn);
    // Both slots run on each notice, but DeviceChanged acts only with a device open and
    // CheckReturn only without one, so at most one of them acts.
    connect(backend, &HidBackend::devicesChanged, this, &AdapterSession::DeviceChanged);
    connect(backend, &HidBackend::devicesChanged, this, &AdapterSession::CheckReturn);
}

AdapterSession::~AdapterSession()
{
    // Releasing here detaches the input handler and frees the lock file before the device handle
    // is destroyed.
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

QString AdapterSession::AdapterKey(const FoundAdapter &adapter)
{
    return adapter.info.serial_number.isEmpty() ? adapter.info.path : adapter.info.serial_number;
}

std::optional<FoundAdapter> AdapterSession::FindAdapter(const QString &serialOrPath) const
{
    for (const FoundAdapter &adapter : FindAdapters()) {
        // The first adapter in FindAdapters order whose serial number or path matches is returned.
        if (adapter.info.serial_number == serialOrPath || adapter.info.path == serialOrPath)
            return adapter;
    }
    return std::nullopt;
}

bool AdapterSession::SameAdapter(const FoundAdapter &old, const FoundAdapter &candidate)
{
    // If either side has a serial number, both must have the same one, so a serialless candidate
    // never matches an old adapter that had one.
    if (!old.info.serial_number.isEmpty() || !candidate.info.serial_number.isEmpty())
        return old.info.serial_number == candidate.info.serial_number;
    return old.device_type == candidate.device_type && old.info.product == candidate.info.product;
}

QStringList AdapterSession::OtherAdapterPaths() const
{
    QStringList paths;
    // It may be back already, on another path: its serial number tells.
    const QString serial = opened.info.serial_number;
    for (const FoundAdapter &adapter : FindAdapters()) {
        // When the opened adapter had no serial number, only its path excludes it, so an adapter
        // of the same model on another path still counts as another.
        if (adapter.info.path != opened.info.path && (serial.isEmpty() || adapter.info.serial_number != serial))
            paths << adapter.info.path;
    }
    return paths;
}

std::optional<FoundAdapter> AdapterSession::FindOpenedAgain(const QStringList &ignored) const
{
    std::optional<FoundAdapter> match;
    for (const FoundAdapter &adapter : FindAdapters()) {
        if (ignored.contains(adapter.info.path) || !SameAdapter(opened, adapter))
            continue;
        // Serialless adapters of one model match alike, so a second match makes the result
        // ambiguous.
        if (match)
            return std::nullopt; // two alike: neither is taken for the one that left
        match = adapter;
    }
    return match;
}

void AdapterSession::ReleaseDevice()
{
    send_v_timer->stop();
    send_v_overtimer->stop();
    presence_timer->stop();
    if (device) {
        // The handler is cleared before closing so that no further report reaches the link.
        device->setInputHandler(nullptr);
        device->close();
        device.reset();
    }
    claim.reset();
    // The link object is kept but cut from the device: no output path, no reply watch, no pending
    // timeout, and its states are reset.
    if (rcvClass) {
        rcvClass->setOutreport(nullptr);
        rcvClass->StopReplyWatch();
        rcvClass->over_time->stop();
        rcvClass->init_states();
    }
}

bool AdapterSession::OpenFirstAdapter(QString *error)
{
    // Resetting the type means an empty bus leaves no type from an earlier adapter.
    device_type = 0;
    const QList<FoundAdapter> found = FindAdapters();
    if (found.isEmpty())
        return false;
    return OpenAdapter(found.first(), error);
}

bool AdapterSession::OpenAdapter(const FoundAdapter &adapter, QString *error)
{
    return Open(adapter, error) == Opening::Opened;
}

bool AdapterSession::Claim(const FoundAdapter &adapter, QString *error)
{
    // The lock folder is taken from the backend first, then the runtime location, then the temp
    // folder.
    QString folder = backend->claimFolder();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(ClaimFileName(adapter)));
    // Held as long as the program that took it lives, however long that is.
    lock->setStaleLockTime(0);
    // A zero timeout makes the lock attempt return at once instead of waiting for the other
    // holder.
    if (lock->tryLock(0)) {
        claim = std::move(lock);
        return true;
    }
    // A folder that takes no lock files does not keep the adapter closed.
    if (lock->error() != QLockFile::LockFailedError)
        return true;
    qint64 pid = 0;
    QString host, program;
    // The holder's process id, when known, goes into the refusal text.
    lock->getLockInfo(&pid, &host, &program);
    if (error) {
        *error = pid > 0 ? QStringLiteral("设备%1正被另一个程序使用(进程%2),请先在该程序中关闭设备!")
                               .arg(AdapterKey(adapter))
                               .arg(pid)
                         : QStringLiteral("设备%1正被另一个程序使用,请先在该程序中关闭设备!").arg(AdapterKey(adapter));
    }
    return false;
}

AdapterSession::Opening AdapterSession::Open(const FoundAdapter &adapter, QString *error)
{
    // The type is set even when the claim or the open below fails.
    device_type = adapter.device_type;
    // Opening again while a device is still held (polling, or a loader that was not
    // updated) starts over with a fresh handle.
    ReleaseDevice();
    // The old link is deleted later; the QPointer clears itself once that happens.
    if (rcvClass)
        rcvClass->deleteLater();
    if (!Claim(adapter, error))
        return Opening::Claimed;
    device = backend->open(adapter.info, error);
    if (!device) {
        // The claim is given up when the open fails, so a failed open does not block other
        // programs.
        claim.reset();
        return Opening::Failed;
    }
    // `opened` changes only on success, so a failed open keeps the adapter a reconnect looks for.
    opened = adapter;
    rcvClass = new RcvData(device.get(), this);
    connect(&rcvClass->module(step_main), &LinkModule::received, this, &AdapterSession::DealData);
    // The signal is sent before the input handler is installed, so listeners can connect before
    // any report arrives.
    emit linkOpened(rcvClass);
    RcvData *link = rcvClass;
    device->setInputHandler([link](const QByteArray &report) { link->SampleHandler(report); });
    // With hot-plug notices, DeviceChanged runs from backend notices instead of this timer.
    if (!backend->hotPlugNotices())
        presence_timer->start();
    return Opening::Opened;
}

void AdapterSession::AwaitReturn()
{
    awaiting_return = true;
    // The other adapters are recorded when the wait begins, so none of them is later taken for the
    // one that left.
    return_ignored = OtherAdapterPaths();
    return_timer->start();
}

void AdapterSession::StopAwaitingReturn()
{
    awaiting_return = false;
    return_timer->stop();
}

void AdapterSession::CheckReturn()
{
    if (!awaiting_return || device)
        return;
    const std::optional<FoundAdapter> back = FindOpenedAgain(return_ignored);
    if (!back)
        return;
    QString error;
    switch (Open(*back, &error)) {
    case Opening::Opened:
        StopAwaitingReturn();
        emit adapterReturned();
        break;
    case Opening::Claimed:
        StopAwaitingReturn();
        emit returnRefused(error);
        break;
    // In the Failed case the wait continues.
    case Opening::Failed:
        break; // listed before it may be opened: the next look tries again
    }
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
    // Flag 1 marks a "!V" reply as expected; DealData ignores version replies unless the flag is
    // set.
    rcvClass->flag(step_main) = 1;
    rcvClass->SendData(rcvClass->GetSend(QByteArray(protocol::VersionLine)));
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
    // A timeout report is forwarded whatever the flag is.
    if (report.isOverTime()) {
        emit linkTimedOut();
        return;
    }
    if (!rcvClass || rcvClass->flag(step_main) != 1 || !report.startsWith("!V"))
        return;
    // Clearing the flag makes a repeated "!V" arriving before the poll stops be ignored.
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
    // The open device counts as present if its path appears under either identity.
    for (const FoundAdapter &adapter : FindAdapters()) {
        if (adapter.info.path == path)
            return;
    }
    emit adapterGone(QStringLiteral("设备已断开连接"));
}
