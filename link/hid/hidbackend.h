#pragma once
// The seam between the program and whatever carries its reports: the real USB HID layer,
// the simulated adapter, or a scripted fake in tests. Nothing above this seam knows which.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct HidDeviceInfo {
    QString path;
    quint16 vendor_id = 0;
    quint16 product_id = 0;
    QString serial_number;
    QString product;
};

// One opened adapter. send() and close() are called on the GUI thread; the input handler is
// called on the device's own reader thread with every input report (65 bytes, report id first).
class HidDevice
{
public:
    using InputHandler = std::function<void(const QByteArray &report)>;

    virtual ~HidDevice() = default;
    virtual HidDeviceInfo info() const = 0;
    // Writes one 65-byte output report; returns the layer's error text, empty on success.
    virtual QString send(const QByteArray &report) = 0;
    // Replaces the handler; after it returns the previous handler is never called again.
    virtual void setInputHandler(InputHandler handler) = 0;
    // Stops the reader thread and releases the device. Errors are not reported.
    virtual void close() = 0;
};

class HidBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QList<HidDeviceInfo> enumerate(quint16 vendor_id, quint16 product_id) = 0;
    // Opens a listed device; nullptr and an error text when that fails.
    virtual std::unique_ptr<HidDevice> open(const HidDeviceInfo &device, QString *error) = 0;
    // False when arrivals and departures are not announced (devicesChanged never comes): the
    // window then checks for its open device itself.
    virtual bool hotPlugNotices() const { return true; }
    // Where programs claim the adapters of this bus, so that no two of them open the same one;
    // empty for the user's runtime folder. A bus no other program sees (a simulated one) has a
    // folder of its own.
    virtual QString claimFolder() const { return {}; }

signals:
    // A device arrived or left somewhere on the bus (the hot-plug notice).
    void devicesChanged();
};
