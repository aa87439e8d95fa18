#pragma once
// Fault injection around any backend: the next reply of the open device, or the n-th one from
// now, can be dropped, delayed, held until released, corrupted, or be the moment the adapter is
// unplugged. Corruption picks its bytes from a seeded generator, so a failing run replays
// exactly with the same seed.

#include "link/hid/hidbackend.h"
#include "sim/simclock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

class FaultPlan
{
public:
    explicit FaultPlan(unsigned seed = 1) : random(seed) {}

    // Starts the generator again from `seed`.
    void setSeed(unsigned seed);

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

    // A fault armed for one reply of an exchange.
    enum class Fault {
        Drop,    // the reply is lost
        Delay,   // the reply, and what follows it, come `delay_ms` late
        Hold,    // the reply, and what follows it, wait until releaseHeld()
        Corrupt, // a few bytes of the reply are garbled
        Unplug,  // the reply and everything after it are lost, and the unplug action runs
    };
    // Arms `fault` for the `step`-th reply from now (1: the next one); replaces any fault armed.
    void armAt(Fault fault, int step, int delay_ms = 0);
    // What pulls the cable for Fault::Unplug. It is called on the device's reader thread, so it
    // should queue the unplug to the thread that owns the backend.
    void setUnplug(std::function<void()> action);
    // Replies that reached the plan since it was made (counted before any fault acts on them).
    int replies() const;
    // True once the armed fault has acted.
    bool fired() const;
    // Whether replies are being held for releaseHeld().
    bool holding() const;
    // Delivers the held replies in order, on the calling thread (those that come meanwhile
    // join them), then lets later ones pass.
    void releaseHeld();
    // Forgets the held replies (their device is closing).
    void discardHeld();
    // A device was opened through the plan: an unplugged adapter is back on the bus, and the
    // replies held for the device before it are forgotten.
    void deviceOpened();

    // What to do with the report about to be delivered; consumes the pending fault. A held
    // report is kept with `handler`, the one that would have taken it.
    enum class Action { Deliver, Drop };
    Action apply(QByteArray &report, int *delay_ms,
                 const std::function<void(const QByteArray &)> &handler = nullptr);

private:
    mutable std::mutex mutex;
    int seen = 0;
    Fault armed_fault = Fault::Drop;
    int armed_at = 0; // the reply count at which the armed fault acts; 0 when none is armed
    int armed_delay = 0;
    bool has_fired = false;
    bool unplugged = false;
    bool hold = false;
    std::function<void()> unplug_action;
    std::vector<std::pair<std::function<void(const QByteArray &)>, QByteArray>> held;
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

// `device` with every reply passing `plan`, which must outlive it.
std::unique_ptr<HidDevice> WithFaults(std::unique_ptr<HidDevice> device, FaultPlan *plan);
