#pragma once
// Several simulated adapters plugged into one simulated bus, each with its own serial number,
// path, state and pacing thread, so that they answer in parallel like adapters on real ports.
// Arrivals and departures of any of them are the bus's hot-plug notices.

#include "sim/simbackend.h"

#include <memory>
#include <vector>

class SimBus : public HidBackend
{
    Q_OBJECT
public:
    using HidBackend::HidBackend;

    // Plugs an adapter in after those already there; the bus owns it.
    SimBackend &add(std::unique_ptr<SimBackend> adapter);
    int count() const { return int(ports.size()); }
    // The adapter plugged in `index`-th, from 0.
    SimBackend &at(int index) const { return *ports.at(size_t(index)); }

    QList<HidDeviceInfo> enumerate(quint16 vendor_id, quint16 product_id) override;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo &device, QString *error) override;
    // One folder for the whole bus: its adapters are claimed where each other's are.
    QString claimFolder() const override { return ports.empty() ? QString() : ports.front()->claimFolder(); }

private:
    std::vector<std::unique_ptr<SimBackend>> ports;
};
