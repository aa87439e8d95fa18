#pragma once
// Real adapters through hidapi (hidraw on Linux), with a hot-plug notice from udev.

#include "link/hid/hidbackend.h"

// The text of a failed write, from the error number the write itself left (errno, or the
// system's last error on Windows); never "Success" for a write that failed.
QString WriteErrorText(int error_number);

class HotPlugMonitor;

class HidapiBackend : public HidBackend
{
    Q_OBJECT
public:
    explicit HidapiBackend(QObject *parent = nullptr);
    ~HidapiBackend() override;

    QList<HidDeviceInfo> enumerate(quint16 vendor_id, quint16 product_id) override;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo &device, QString *error) override;
    bool hotPlugNotices() const override;

private:
    HotPlugMonitor *monitor = nullptr;
};
