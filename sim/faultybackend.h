#pragma once
// Fault injection around any backend: the next reply of the open device can be dropped,
// delayed or corrupted. Corruption picks its bytes from a seeded generator, so a failing
// run replays exactly with the same seed.

#include "link/hid/hidbackend.h"
#include "sim/simclock.h"

#include <memory>
#include <mutex>
#include <random>

class FaultPlan
{
public:
    explicit FaultPlan(unsigned seed = 1) : random(seed) {}

    // Delays pass on `clock` (the steady clock until then), which must outlive the plan.
    void setClock(SimClock &clock) { delay_clock = &clock; }
    SimClock &clock() const { return *delay_clock; }

    void dropNext() { dropReplies(1); }
    // Loses the next `count` replies (a silent adapter, for as long as a test needs).
    void dropReplies(int count);
    void delayNext(int milliseconds);
    void corruptNext();
    // The next `count` opens fail, as when a device node is listed before it may be opened.
    void failOpens(int count);
    // Consumes one pending open failure.
    bool openFails();

    // What to do with the report about to be delivered; consumes the pending fault.
    enum class Action { Deliver, Drop };
    Action apply(QByteArray &report, int *delay_ms);

private:
    std::mutex mutex;
    std::mt19937 random;
    SimClock *delay_clock = &SimClock::real();
    int drop = 0;
    bool corrupt = false;
    int delay = 0;
    int failing_opens = 0;
};

class FaultyBackend : public HidBackend
{
    Q_OBJECT
public:
    FaultyBackend(HidBackend *inner, FaultPlan *plan, QObject *parent = nullptr);

    QList<HidDeviceInfo> enumerate(quint16 vendor_id, quint16 product_id) override;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo &device, QString *error) override;
    QString claimFolder() const override { return inner->claimFolder(); }

private:
    HidBackend *inner;
    FaultPlan *plan;
};
