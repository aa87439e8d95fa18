/*
 * Merges the plugged adapters into one backend: enumeration joins each adapter's devices in plug
 * order, and an open goes to the first adapter whose path equals the device's.
 */
#include "sim/simbus.h"

SimBackend &SimBus::add(std::unique_ptr<SimBackend> adapter)
{
    // Forwarding each adapter's devicesChanged makes its hot-plug notices the bus's own.
    connect(adapter.get(), &HidBackend::devicesChanged, this, &HidBackend::devicesChanged);
    ports.push_back(std::move(adapter));
    return *ports.back();
}

QList<HidDeviceInfo> SimBus::enumerate(quint16 vendor_id, quint16 product_id)
{
    QList<HidDeviceInfo> found;
    for (const auto &port : ports)
        found += port->enumerate(vendor_id, product_id);
    return found;
}

std::unique_ptr<HidDevice> SimBus::open(const HidDeviceInfo &device, QString *error)
{
    for (const auto &port : ports) {
        if (port->path == device.path)
            return port->open(device, error);
    }
    // The message is only written when the caller passes a place for it.
    if (error)
        *error = QStringLiteral("无法打开设备 %1").arg(device.path);
    return nullptr;
}
