#pragma once
// A simulated adapter plugged into a simulated bus. Replies are delivered on the device's
// own thread, paced like a full-speed link (one report per millisecond) or at once. The pacing
// and the adapter's chips run on the steady clock unless the backend is given another.

#include "link/hid/hidbackend.h"
#include "sim/simadapter.h"

#include <QTemporaryDir>

#include <memory>
#include <mutex>

class SimDevice;

class SimBackend : public HidBackend
{
    Q_OBJECT
public:
    enum class Pace { FullSpeed, Immediate };

    explicit SimBackend(SimAdapter::Model model, Pace pace = Pace::FullSpeed, QObject *parent = nullptr);
    ~SimBackend() override;

    QList<HidDeviceInfo> enumerate(quint16 vendor_id, quint16 product_id) override;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo &device, QString *error) override;
    // A folder of this simulated bus alone: programs on other simulators do not share it.
    QString claimFolder() const override { return claims.path(); }

    // Where the adapter is listed on the bus ("sim:" and the model's name unless set).
    QString path;

    // The adapter's state (versions, buses) lives as long as the backend, like the hardware.
    SimAdapter &adapter() { return *sim; }

    // Puts the link's pacing and the adapter's chips on `clock`, which must outlive the backend.
    // Call it before a device is opened.
    void setClock(SimClock &clock);

    bool isPlugged() const { return plugged; }
    // After "?U": off the bus after RestartLeave ms, back in the loader after RestartReturn ms.
    static constexpr int RestartLeave = 50;
    static constexpr int RestartReturn = 400;
    // Pulling the cable: the open device stops answering and the hot-plug notice is raised.
    void unplug();
    void plug();
    // The next time the adapter is opened, it leaves the bus `after` ms later, and comes back
    // `back` ms after leaving unless `back` is negative.
    void unplugAfterOpen(int after, int back = -1);

private:
    friend class SimDevice;
    void deliver(const QByteArray &report);

    std::unique_ptr<SimAdapter> sim;
    Pace pace;
    SimClock *clock = &SimClock::real();
    bool plugged = true;
    int unplug_after = -1; // armed by unplugAfterOpen
    int plug_back = -1;
    QTemporaryDir claims;
    std::mutex device_mutex;
    SimDevice *device = nullptr; // the open device, if any
};
