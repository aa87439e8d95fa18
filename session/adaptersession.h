#pragma once
// The adapter as the program holds it, with no window: finds the adapters on the bus, opens one
// and makes its link, polls its version, notices when it leaves, and releases it. What it has
// to tell the user leaves it as signals; the window (or a console) shows them.

#include "link/hid/hidbackend.h"
#include "link/rcvdata.h"

#include <QObject>
#include <QPointer>

#include <memory>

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

    // Every adapter on the bus: those of the first identity first, each in the bus's order.
    QList<FoundAdapter> FindAdapters() const;
    // Whether an adapter of either identity is on the bus.
    bool AdapterPresent() const;
    // Opens this adapter and makes a new link for it (linkOpened); false with the layer's error
    // text when it does not open.
    bool OpenAdapter(const FoundAdapter &adapter, QString *error);
    // Opens the first adapter found; false when none is found or it does not open.
    bool OpenFirstAdapter(QString *error);
    // Drops the current device and its link without sending anything to the adapter.
    void ReleaseDevice();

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

private:
    void DealData(const Report &report);

    HidBackend *backend;
};
