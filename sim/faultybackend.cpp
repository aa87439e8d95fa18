/*
 * FaultPlan holds all fault state under one mutex. FaultyDevice passes each reply of the wrapped
 * device through FaultPlan::apply before calling the real handler. Devices come from
 * FaultyBackend::open or WithFaults, and both tell the plan that a device was opened. Closing a
 * device discards its held replies. Enumeration, sending and change signals go straight to the
 * inner backend.
 */
#include "sim/faultybackend.h"

#include <chrono>

void FaultPlan::setSeed(unsigned seed)
{
    std::lock_guard<std::mutex> lock(mutex);
    random.seed(seed);
}

void FaultPlan::dropReplies(int count)
{
    std::lock_guard<std::mutex> lock(mutex);
    drop = count;
}

void FaultPlan::delayNext(int milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    delay = milliseconds;
}

void FaultPlan::corruptNext()
{
    std::lock_guard<std::mutex> lock(mutex);
    corrupt = true;
}

void FaultPlan::failOpens(int count)
{
    std::lock_guard<std::mutex> lock(mutex);
    failing_opens = count;
}

bool FaultPlan::openFails()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (failing_opens <= 0)
        return false;
    // Each call consumes one pending failure, so failOpens(2) makes exactly the next two opens
    // fail.
    --failing_opens;
    return true;
}

void FaultPlan::armAt(Fault fault, int step, int delay_ms)
{
    std::lock_guard<std::mutex> lock(mutex);
    armed_fault = fault;
    // The step is counted from the replies already seen. With seen at 5, step 1 fires on the sixth
    // reply, and a step below 1 is raised to 1.
    armed_at = seen + std::max(step, 1);
    armed_delay = delay_ms;
    has_fired = false;
}

void FaultPlan::setUnplug(std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(mutex);
    unplug_action = std::move(action);
}

int FaultPlan::replies() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
}

bool FaultPlan::fired() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return has_fired;
}

bool FaultPlan::holding() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return hold;
}

void FaultPlan::releaseHeld()
{
    // One at a time and outside the lock: a reply handled here may close the device, whose
    // reader thread may be waiting to pass its next reply through the plan.
    for (;;) {
        std::function<void(const QByteArray &)> handler;
        QByteArray report;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (held.empty()) {
                hold = false;
                return;
            }
            handler = std::move(held.front().first);
            report = held.front().second;
            // Replies are taken from the front, so they are delivered in arrival order. Replies
            // that come while a handler runs are appended, because hold stays true until the list
            // is empty, and a later turn of the loop delivers them.
            held.erase(held.begin());
        }
        handler(report);
    }
}

void FaultPlan::deviceOpened()
{
    std::lock_guard<std::mutex> lock(mutex);
    unplugged = false;
    // What was held was the last device's.
    held.clear();
    hold = false;
}

void FaultPlan::discardHeld()
{
    std::lock_guard<std::mutex> lock(mutex);
    held.clear();
    hold = false;
}

FaultPlan::Action FaultPlan::apply(QByteArray &report, int *delay_ms,
                                   const std::function<void(const QByteArray &)> &handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The count comes before any fault acts, so replies() includes dropped and held replies.
    ++seen;
    *delay_ms = delay;
    // A delay from delayNext goes out with this reply and is cleared, even if the reply is then
    // dropped.
    delay = 0;
    if (unplugged)
        return Action::Drop;
    // An armed_at of 0 means nothing is armed. Zeroing it before acting makes the armed fault fire
    // once.
    if (armed_at > 0 && seen == armed_at) {
        armed_at = 0;
        has_fired = true;
        switch (armed_fault) {
        case Fault::Drop:
            // Drop and Corrupt reuse the one-shot paths below, so they act on this same reply.
            drop = std::max(drop, 1);
            break;
        case Fault::Delay:
            *delay_ms = armed_delay;
            break;
        case Fault::Hold:
            // Holding needs a handler to deliver to later, so without one it is not switched on.
            hold = handler != nullptr;
            break;
        case Fault::Corrupt:
            corrupt = true;
            break;
        case Fault::Unplug:
            unplugged = true;
            if (unplug_action)
                unplug_action();
            return Action::Drop;
        }
    }
    if (hold) {
        held.emplace_back(handler, report);
        return Action::Drop;
    }
    // The drop count lets one call silence several replies in a row.
    if (drop > 0) {
        --drop;
        return Action::Drop;
    }
    // A report of one byte or less is left intact, and the flag stays set for the next longer
    // report.
    if (corrupt && report.size() > 1) {
        corrupt = false;
        // Flip a few bytes of the text, never the report id.
        std::uniform_int_distribution<int> position(1, report.size() - 1);
        std::uniform_int_distribution<int> value(0, 255);
        // Positions may repeat and a drawn value may equal the old byte, so up to four bytes
        // change.
        for (int i = 0; i < 4; ++i)
            report[position(random)] = char(value(random));
    }
    return Action::Deliver;
}

namespace {
class FaultyDevice : public HidDevice
{
public:
    FaultyDevice(std::unique_ptr<HidDevice> inner, FaultPlan *plan) : inner(std::move(inner)), plan(plan) {}
    // Closing here also discards the plan's held replies.
    ~FaultyDevice() override { close(); }

    HidDeviceInfo info() const override { return inner->info(); }
    QString send(const QByteArray &report) override { return inner->send(report); }
    void close() override
    {
        plan->discardHeld();
        inner->close();
    }

    void setInputHandler(InputHandler handler) override
    {
        // A null handler is passed on so the inner device stops delivering.
        if (!handler) {
            inner->setInputHandler(nullptr);
            return;
        }
        inner->setInputHandler([this, handler](const QByteArray &report) {
            // The report is copied because apply may corrupt it in place.
            QByteArray copy = report;
            int delay = 0;
            if (plan->apply(copy, &delay, handler) == FaultPlan::Action::Drop)
                return;
            // A late reply holds back everything behind it, as a stalled link would.
            if (delay > 0) {
                SimClock &clock = plan->clock();
                // This blocks the reader thread until the plan's clock, possibly simulated,
                // reaches the deadline.
                clock.waitUntil(clock.now() + std::chrono::milliseconds(delay));
            }
            handler(copy);
        });
    }

private:
    std::unique_ptr<HidDevice> inner;
    FaultPlan *plan;
};
} // namespace

FaultyBackend::FaultyBackend(HidBackend *inner, FaultPlan *plan, QObject *parent)
    : HidBackend(parent), inner(inner), plan(plan)
{
    connect(inner, &HidBackend::devicesChanged, this, &HidBackend::devicesChanged);
}

QList<HidDeviceInfo> FaultyBackend::enumerate(quint16 vendor_id, quint16 product_id)
{
    return inner->enumerate(vendor_id, product_id);
}

std::unique_ptr<HidDevice> FaultyBackend::open(const HidDeviceInfo &device, QString *error)
{
    if (plan->openFails()) {
        // The open fails the way a refused device node would, without asking the inner backend.
        if (error)
            *error = QStringLiteral("Permission denied");
        return nullptr;
    }
    std::unique_ptr<HidDevice> opened = inner->open(device, error);
    if (!opened)
        return nullptr;
    return WithFaults(std::move(opened), plan);
}

std::unique_ptr<HidDevice> WithFaults(std::unique_ptr<HidDevice> device, FaultPlan *plan)
{
    // This clears the unplugged state and the held replies for the new device.
    plan->deviceOpened();
    return std::make_unique<FaultyDevice>(std::move(device), plan);
}
