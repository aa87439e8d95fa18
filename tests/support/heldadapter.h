#pragma once
// The simulated adapter behind a fake device: it acts on every command at once, and its replies
// are held until the test delivers them, so a test can press several buttons within one reply time.

#include "fakedevice.h"
#include "sim/simadapter.h"

#include <QList>

struct HeldAdapter {
    QList<QByteArray> held;
    SimAdapter adapter{SimAdapter::Model::Orvel, [this](const QByteArray &r) { held.append(r); }};

    explicit HeldAdapter(FakeDevice &device) : device(device)
    {
        device.on_send = [this](const QByteArray &report) { adapter.handle(report); };
    }
    // Delivers the oldest reply held; false when there is none.
    bool deliverOne()
    {
        if (held.isEmpty())
            return false;
        device.receiveRaw(held.takeFirst());
        return true;
    }
    // Delivers replies until none is held, also those of commands sent meanwhile.
    void deliverAll()
    {
        while (deliverOne()) {
        }
    }

private:
    FakeDevice &device;
};
