#pragma once
// The adapter as the program holds it, with no window: finds the adapters on the bus, opens one
// and makes its link, polls its version, notices when it leaves, opens it again when it comes
// back, and releases it. An open adapter is claimed (a lock file named after it), so that a
// second program does not open it too. What it has to tell the user leaves it as signals; the
// window (or a console) shows them.

#include "link/hid/hidbackend.h"
#include "link/rcvdata.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class QLockFile;
class QTimer;
struct AdapterModel;

// An adapter listed on the bus, with the identity it was found under.
struct FoundAdapter {
    int device_type = 0;
    HidDeviceInfo info;
};

class AdapterSession : public QObject
{
    Q_OBJECT
public:
    explicit AdapterSession(HidBackend *backend, QObject *parent = nullptr);
    ~AdapterSession() override;

    // Adapter identities, tried in this order.
    struct DeviceIdentity {
        int device_type;
        quint16 vendor_id;
        quint16 product_id;
    };
    static const DeviceIdentity deviceIdentities[2];

    std::unique_ptr<HidDevice> device;
    QPointer<RcvData> rcvClass;
    int device_type = 0;
    // What the last version reply said: the running firmware, the serial number, the model.
    QString Firmware = QStringLiteral("x.x.x.x");
    QString product_num = QStringLiteral("无");
    const AdapterModel *model = nullptr;

    QTimer *send_v_timer = nullptr;
    QTimer *send_v_overtimer = nullptr;
    // Without hot-plug notices: checks every second, while a device is open, that it is still there.
    QTimer *presence_timer = nullptr;
    // While waiting for the adapter to come back: looks for it, also without hot-plug notices.
    QTimer *return_timer = nullptr;

    // The adapter opened last, kept after it is released: what a reconnect looks for.
    FoundAdapter opened;

    // Every adapter on the bus: those of the first identity first, each in the bus's order.
    QList<FoundAdapter> FindAdapters() const;
    // What names an adapter to the user, a setting or a command line: its serial number, or its
    // path when it has none.
    static QString AdapterKey(const FoundAdapter &adapter);
    // The adapter on the bus with that serial number or path.
    std::optional<FoundAdapter> FindAdapter(const QString &serialOrPath) const;
    // Whether `candidate` is `old` plugged in again: the same serial number; without serial
    // numbers, the same identity and product name (the same model).
    static bool SameAdapter(const FoundAdapter &old, const FoundAdapter &candidate);
    // The paths of the adapters on the bus other than the one opened last (neither its path nor
    // its serial number).
    QStringList OtherAdapterPaths() const;
    // The adapter opened last, if it is on the bus now and no other there is alike; adapters at
    // the `ignored` paths (those that were there beside it) are never taken for it.
    std::optional<FoundAdapter> FindOpenedAgain(const QStringList &ignored = {}) const;
    // Claims and opens this adapter and makes a new link for it (linkOpened); false with the
    // reason when another program has claimed it or the layer does not open it.
    bool OpenAdapter(const FoundAdapter &adapter, QString *error);
    // Opens the first adapter found; false when none is found or it does not open.
    bool OpenFirstAdapter(QString *error);
    // Drops the current device and its link without sending anything to the adapter, and
    // gives up its claim.
    void ReleaseDevice();

    // Waits for the adapter opened last to come back on the bus, and opens it when it does
    // (adapterReturned); a different adapter is not taken for it. Ends there, when another
    // program holds it (returnRefused), or with StopAwaitingReturn.
    void AwaitReturn();
    void StopAwaitingReturn();
    bool awaitingReturn() const { return awaiting_return; }

    // Asks for the version ("?V") until the adapter answers or the limit passes.
    void StartVersionPoll();
    void StopVersionPoll();

    // When arrivals and departures are not announced, the text that says so; empty otherwise.
    QString PresenceNote() const;

public slots:
    void Send_V_Command();
    void Send_V_OverCommand();
    // The presence test after a hot-plug notice: adapterGone when the open device has left.
    void DeviceChanged();
    // While awaiting the adapter's return: opens it if it is back.
    void CheckReturn();

signals:
    // A new link was made for the opened device, before anything is sent through it.
    void linkOpened(RcvData *link);
    // The text of the "!V" reply the version poll waited for.
    void versionReceived(const QByteArray &text);
    // The version poll got no reply in time.
    void versionFailed(const QString &text);
    // The main module's reply watch ran out: nothing answers any more.
    void linkTimedOut();
    // The open device is no longer on the bus.
    void adapterGone(const QString &text);
    // The adapter awaited is open again (its link came with linkOpened); nothing has been sent.
    void adapterReturned();
    // The adapter awaited is back but another program has claimed it; the wait has ended.
    void returnRefused(const QString &text);

private:
    enum class Opening { Opened, Failed, Claimed };
    Opening Open(const FoundAdapter &adapter, QString *error);
    // Takes the adapter's lock file; false with the reason when another program holds it.
    bool Claim(const FoundAdapter &adapter, QString *error);
    void DealData(const Report &report);

    HidBackend *backend;
    std::unique_ptr<QLockFile> claim;
    bool awaiting_return = false;
    QStringList return_ignored; // the adapters that stayed when the awaited one left
};
