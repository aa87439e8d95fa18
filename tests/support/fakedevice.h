#pragma once
// A scripted adapter for byte-exact tests: records every report written, lets the test
// deliver any input report, and can be made to fail its writes.

#include "link/hid/hidbackend.h"

#include <QList>
#include <QTemporaryDir>

// A report as it crosses the USB link either way: report id 0, the text and the data, zero fill
// to the report size (cut there when longer).
QByteArray HidReport(const QByteArray &text, const QByteArray &data = {});

class FakeDevice : public HidDevice
{
public:
    explicit FakeDevice(HidDeviceInfo info = {}) : device_info(std::move(info)) {}

    HidDeviceInfo info() const override { return device_info; }
    QString send(const QByteArray &report) override;
    void setInputHandler(InputHandler h) override { handler = std::move(h); }
    void close() override { closed = true; }

    // Delivers an input report: the text and data after report id 0, zero-filled to 65 bytes.
    void receive(const QByteArray &text, const QByteArray &data = {});
    // Delivers the bytes exactly as given (short, long or garbled reports).
    void receiveRaw(const QByteArray &report);

    // The command lines written so far: bytes 1 ... up to the first CR LF, inclusive.
    QList<QByteArray> lines() const;

    QList<QByteArray> sent;
    // Also records into this list when set (it outlives the device: see FakeBackend::sent).
    QList<QByteArray> *log = nullptr;
    QString write_error; // when set, every write fails with this text
    bool closed = false;
    // Called after each successful write, to answer like an adapter would.
    std::function<void(const QByteArray &report)> on_send;

private:
    HidDeviceInfo device_info;
    InputHandler handler;
};

// A bus holding fake adapters. Opened devices stay owned by the caller, as with real ones;
// the backend keeps a pointer to the last one opened.
class FakeBackend : public HidBackend
{
    Q_OBJECT
public:
    using HidBackend::HidBackend;

    QList<HidDeviceInfo> present;
    FakeDevice *last_opened = nullptr;
    // Every report written to any device of this bus, kept after the devices are gone.
    QList<QByteArray> sent;
    std::function<void(FakeDevice &)> on_open;
    bool hot_plug = true; // false: a bus that never announces arrivals and departures

    // Adds a device with the given identity, path and serial number to the bus.
    void plug(quint16 vendor_id, quint16 product_id, const QString &path, const QString &serial = {});
    void unplug(const QString &path);

    QList<HidDeviceInfo> enumerate(quint16 vendor_id, quint16 product_id) override;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo &device, QString *error) override;
    bool hotPlugNotices() const override { return hot_plug; }
    // Adapters of this bus are claimed in a folder of its own, never beside real ones.
    QString claimFolder() const override { return claims.path(); }

private:
    QTemporaryDir claims;
};
