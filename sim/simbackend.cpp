/*
 * Connects the simulated adapter to the HID backend interface. A SimDevice hands each host report
 * straight to the adapter under its lock, while the adapter's replies go through
 * SimBackend::deliver into the open device's queue and reach the input handler on the device's own
 * thread. The backend points deliver at the most recently opened device; unplug clears that
 * pointer and marks the device disconnected. While an adapter function streams, the delivery
 * thread also polls the adapter every millisecond. Plugging and the restart after "?U" run on Qt
 * single-shot timers.
 */
#include "sim/simbackend.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

class SimDevice : public HidDevice
{
public:
    // The thread starts here, after every other member is initialized, and waits on `wake` for a
    // report, a stream or a close.
    SimDevice(SimBackend *backend, HidDeviceInfo info, SimBackend::Pace pace, SimClock &clock)
        : backend(backend), device_info(std::move(info)), pace(pace), clock(clock)
    {
        reader = std::thread([this] { deliveryLoop(); });
    }
    ~SimDevice() override { close(); }

    HidDeviceInfo info() const override { return device_info; }

    // Replies the adapter produces here are only queued by deliver, so the handler sees them later
    // on the delivery thread; an empty string means success.
    QString send(const QByteArray &report) override
    {
        if (!connected.load())
            return QStringLiteral("设备已断开");
        if (report.size() != 65)
            return QStringLiteral("报告长度错误");
        std::lock_guard<std::mutex> lock(adapter_mutex);
        backend->adapter().handle(report);
        // The flag is set under queue_mutex because the loop tests it while holding that lock, so
        // the notify cannot fall between its test and its wait.
        if (backend->adapter().streaming() && !streams.load()) {
            std::lock_guard<std::mutex> queue_lock(queue_mutex);
            streams = true;
            wake.notify_all();
        }
        return {};
    }

    void setInputHandler(InputHandler h) override
    {
        std::lock_guard<std::mutex> lock(handler_mutex);
        handler = std::move(h);
    }

    // The stopping flag makes a second call, such as the one from the destructor, return at once.
    void close() override
    {
        {
            std::lock_guard<std::mutex> lock(queue_mutex);
            if (stopping)
                return;
            stopping = true;
        }
        wake.notify_all();
        if (reader.joinable())
            reader.join();
        // Cleared only if it still names this device, so closing an older device leaves a newer
        // one attached.
        std::lock_guard<std::mutex> lock(backend->device_mutex);
        if (backend->device == this)
            backend->device = nullptr;
    }

    void enqueue(const QByteArray &report)
    {
        {
            std::lock_guard<std::mutex> lock(queue_mutex);
            queue.push_back(report);
        }
        wake.notify_all();
    }

    // Cleared by SimBackend::unplug; afterwards send fails and the loop drops what it takes off
    // the queue.
    std::atomic<bool> connected{true};

private:
    void deliveryLoop()
    {
        using namespace std::chrono;
        nanoseconds next = clock.now();
        for (;;) {
            QByteArray report;
            {
                std::unique_lock<std::mutex> lock(queue_mutex);
                // While a stream runs, what came due on the clock is fetched every millisecond.
                while (!stopping && queue.empty()) {
                    if (!streams.load()) {
                        wake.wait(lock);
                        continue;
                    }
                    wake.wait_for(lock, milliseconds(1));
                    // The queue lock is released while polling because stream() replies through
                    // deliver into enqueue, which locks queue_mutex again on this thread.
                    lock.unlock();
                    pollStreams();
                    lock.lock();
                }
                if (stopping)
                    return;
                report = queue.front();
                queue.pop_front();
            }
            // Each report goes out at least 1 ms after the previous one and 0.5 ms after it was
            // taken: previous at 10 ms and taken at 10.2 ms gives max(11, 10.7) = 11 ms; taken at
            // 20 ms after idling gives 20.5 ms.
            if (pace == SimBackend::Pace::FullSpeed) {
                next = std::max<nanoseconds>(next + milliseconds(1), clock.now() + microseconds(500));
                clock.waitUntil(next);
            }
            if (!connected.load())
                continue;
            // The handler runs under handler_mutex, so setInputHandler cannot replace it mid-call.
            std::lock_guard<std::mutex> lock(handler_mutex);
            if (handler)
                handler(report);
        }
    }

    void pollStreams()
    {
        std::lock_guard<std::mutex> lock(adapter_mutex);
        if (!connected.load())
            return;
        backend->adapter().stream();
        // Once no function streams, the loop goes back to waiting without a timeout.
        streams = backend->adapter().streaming();
    }

    SimBackend *backend;
    HidDeviceInfo device_info;
    SimBackend::Pace pace;
    SimClock &clock;
    std::mutex adapter_mutex;
    std::mutex handler_mutex;
    InputHandler handler;
    std::mutex queue_mutex;
    std::condition_variable wake;
    std::deque<QByteArray> queue;
    bool stopping = false;
    std::atomic<bool> streams{false};
    std::thread reader;
};

SimBackend::SimBackend(SimAdapter::Model model, Pace pace, QObject *parent)
    : HidBackend(parent),
      sim(std::make_unique<SimAdapter>(model, [this](const QByteArray &r) { deliver(r); })),
      pace(pace)
{
    path = QStringLiteral("sim:%1").arg(QLatin1String(sim->identity().name));
    // After "?U" the adapter drops off the bus and enumerates again, now running its loader.
    sim->onRestart = [this] {
        QTimer::singleShot(RestartLeave, this, &SimBackend::unplug);
        QTimer::singleShot(RestartReturn, this, &SimBackend::plug);
    };
}

void SimBackend::setClock(SimClock &c)
{
    clock = &c;
    sim->setClock(c);
}

SimBackend::~SimBackend()
{
    std::lock_guard<std::mutex> lock(device_mutex);
    device = nullptr;
}

// Replies sent while no device is open are dropped.
void SimBackend::deliver(const QByteArray &report)
{
    std::lock_guard<std::mutex> lock(device_mutex);
    if (device)
        device->enqueue(report);
}

QList<HidDeviceInfo> SimBackend::enumerate(quint16 vendor_id, quint16 product_id)
{
    const SimAdapter::Identity &id = sim->identity();
    if (!plugged || vendor_id != id.vendor_id || product_id != id.product_id)
        return {};
    HidDeviceInfo info;
    info.path = path;
    info.vendor_id = id.vendor_id;
    info.product_id = id.product_id;
    info.serial_number = sim->serial_number;
    info.product = QStringLiteral("Simulated %1").arg(QLatin1String(id.name));
    return {info};
}

std::unique_ptr<HidDevice> SimBackend::open(const HidDeviceInfo &info, QString *error)
{
    // Opening needs the adapter plugged and listed under the same IDs and path.
    if (!plugged || info.path != enumerate(info.vendor_id, info.product_id).value(0).path) {
        if (error)
            *error = QStringLiteral("无法打开设备 %1").arg(info.path);
        return nullptr;
    }
    auto opened = std::make_unique<SimDevice>(this, info, pace, *clock);
    {
        std::lock_guard<std::mutex> lock(device_mutex);
        device = opened.get();
    }
    // Armed only once: after unplugAfterOpen(200, 300) the adapter leaves 200 ms after this open
    // and returns at 500 ms.
    if (unplug_after >= 0) {
        QTimer::singleShot(unplug_after, this, &SimBackend::unplug);
        if (plug_back >= 0)
            QTimer::singleShot(unplug_after + plug_back, this, &SimBackend::plug);
        unplug_after = -1;
    }
    return opened;
}

void SimBackend::unplugAfterOpen(int after, int back)
{
    unplug_after = after;
    plug_back = back;
}

// devicesChanged is raised even when already unplugged; a device must be opened anew after plug.
void SimBackend::unplug()
{
    plugged = false;
    {
        std::lock_guard<std::mutex> lock(device_mutex);
        if (device)
            device->connected = false;
        device = nullptr;
    }
    emit devicesChanged();
}

void SimBackend::plug()
{
    plugged = true;
    emit devicesChanged();
}
