// hidapi's functions as the program calls them, over the pretend bus of usbstandins.h.

#include "usbstandins.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

// Holds the state of one opened path: the reports queued for reading, the errors injected for the
// next calls, and how many calls are waiting in a read on it.
struct hid_device_ {
    QByteArray path;
    std::deque<QByteArray> reads;
    // Set by unplug(); once set, every read and write on the handle fails with ENODEV.
    bool gone = false;
    int read_error = 0; // the error of the next failing read; 0: reads succeed
    bool read_error_stays = false;
    int write_error = -1; // -1: writes succeed
    // Counts the hid_read_timeout calls now waiting on this handle; hid_close uses it to detect a
    // close during a read.
    int reading = 0;
};

namespace {
// Guards every global below and each handle's fields; arrived wakes waiting reads whenever a
// handle changes.
std::mutex mutex;
std::condition_variable arrived;
QList<standin::UsbAdapter> plugged;
// Keyed by path, which allows at most one open handle per path.
std::map<QByteArray, hid_device *> handles;
std::map<QByteArray, QList<QByteArray>> writes;
std::function<void(const QByteArray &, const QByteArray &)> answer;
int held_enumerations = 0;
bool closed_while_reading = false;

wchar_t *wide(const QString &text)
{
    // Allocated with new[] so that hid_free_enumeration's delete[] matches; the terminator goes
    // right after the characters toWCharArray wrote.
    auto *copy = new wchar_t[size_t(text.size()) + 1];
    copy[text.toWCharArray(copy)] = L'\0';
    return copy;
}

// Runs f under the lock only when the path has an open handle, and does nothing otherwise. It
// notifies after releasing the lock so that waiting reads re-check their condition.
template <typename F> void onHandle(const QByteArray &path, F f)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto found = handles.find(path); found != handles.end())
            f(*found->second);
    }
    arrived.notify_all();
}
} // namespace

namespace standin::hid {
void reset()
{
    // Clears the bus, the write log and the answer callback; open handles and the count of held
    // enumerations stay as they are.
    std::lock_guard<std::mutex> lock(mutex);
    plugged.clear();
    writes.clear();
    answer = nullptr;
    closed_while_reading = false;
}
void plug(const UsbAdapter &adapter)
{
    std::lock_guard<std::mutex> lock(mutex);
    plugged << adapter;
}
void unplug(const QByteArray &path)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < plugged.size(); ++i) {
            if (plugged[i].path == path)
                plugged.removeAt(i--);
        }
    }
    // An open handle is marked gone, which wakes any read waiting on it.
    onHandle(path, [](hid_device &d) { d.gone = true; });
}
void queueRead(const QByteArray &path, const QByteArray &bytes)
{
    onHandle(path, [&](hid_device &d) { d.reads.push_back(bytes); });
}
void failReads(const QByteArray &path, int error_number, bool persistent)
{
    onHandle(path, [&](hid_device &d) {
        d.read_error = error_number;
        d.read_error_stays = persistent;
    });
}
void failWrites(const QByteArray &path, int error_number)
{
    onHandle(path, [&](hid_device &d) { d.write_error = error_number; });
}
void onWrite(const std::function<void(const QByteArray &, const QByteArray &)> &f)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The callback gets the path and the report for each successful write; hid_write calls it
    // outside the lock, so it may call queueRead without locking the mutex twice.
    answer = f;
}
QList<QByteArray> written(const QByteArray &path)
{
    std::lock_guard<std::mutex> lock(mutex);
    // operator[] inserts an empty list for a path that was never written.
    return writes[path];
}
int readsUnderWay()
{
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto &h : handles)
        n += h.second->reading;
    return n;
}
int openHandles()
{
    std::lock_guard<std::mutex> lock(mutex);
    return int(handles.size());
}
int enumerationsHeld()
{
    std::lock_guard<std::mutex> lock(mutex);
    // hid_enumerate adds one and hid_free_enumeration takes one away, so a nonzero count means an
    // enumeration list that was not freed.
    return held_enumerations;
}
bool closedDuringRead()
{
    std::lock_guard<std::mutex> lock(mutex);
    return closed_while_reading;
}
} // namespace standin::hid

extern "C" {
int hid_init(void)
{
    return 0;
}

int hid_exit(void)
{
    return 0;
}

hid_device_info *hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    std::lock_guard<std::mutex> lock(mutex);
    hid_device_info *first = nullptr;
    hid_device_info **next = &first;
    for (const standin::UsbAdapter &a : plugged) {
        // A zero vendor or product id matches any adapter; the list is built in plug order through
        // the pointer to the last next field.
        if ((vendor_id && a.vendor_id != vendor_id) || (product_id && a.product_id != product_id))
            continue;
        auto *info = new hid_device_info{};
        info->path = qstrdup(a.path.constData());
        info->vendor_id = a.vendor_id;
        info->product_id = a.product_id;
        info->serial_number = a.serial.isNull() ? nullptr : wide(a.serial);
        info->product_string = wide(a.product);
        *next = info;
        next = &info->next;
    }
    // The count grows even when no adapter matches and the result is nullptr.
    ++held_enumerations;
    return first;
}

void hid_free_enumeration(hid_device_info *devs)
{
    std::lock_guard<std::mutex> lock(mutex);
    while (devs) {
        hid_device_info *next = devs->next;
        delete[] devs->path;
        delete[] devs->serial_number;
        delete[] devs->product_string;
        delete devs;
        devs = next;
    }
    --held_enumerations;
}

hid_device *hid_open_path(const char *path)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const standin::UsbAdapter &a : plugged) {
        // Opening fails with nullptr when the path is not plugged in or already has a handle.
        if (a.path == path && !handles.count(a.path)) {
            auto *device = new hid_device{};
            device->path = a.path;
            handles[a.path] = device;
            return device;
        }
    }
    return nullptr;
}

int hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    std::function<void(const QByteArray &, const QByteArray &)> answering;
    const QByteArray report(reinterpret_cast<const char *>(data), int(length));
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An unplugged handle fails with ENODEV before any injected write error is considered; a
        // failed write is not logged.
        if (dev->gone || dev->write_error >= 0) {
            errno = dev->gone ? ENODEV : dev->write_error;
            return -1;
        }
        writes[dev->path] << report;
        // The callback is copied under the lock and called after releasing it.
        answering = answer;
    }
    if (answering)
        answering(dev->path, report);
    return int(length);
}

int hid_read_timeout(hid_device *dev, unsigned char *data, size_t length, int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    ++dev->reading;
    // Waits up to the timeout for an unplug, an error or a report. The checks that follow give an
    // unplug priority over an error, and an error priority over data.
    arrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                     [dev] { return dev->gone || dev->read_error || !dev->reads.empty(); });
    --dev->reading;
    if (dev->gone) {
        errno = ENODEV;
        return -1;
    }
    if (dev->read_error) {
        errno = dev->read_error;
        if (!dev->read_error_stays)
            dev->read_error = 0;
        return -1;
    }
    // A timeout with nothing queued returns 0 bytes.
    if (dev->reads.empty())
        return 0;
    const QByteArray bytes = dev->reads.front();
    dev->reads.pop_front();
    // A queued report longer than the buffer is cut to the buffer's length, and the rest of it is
    // lost.
    const size_t n = std::min(length, size_t(bytes.size()));
    std::memcpy(data, bytes.constData(), n);
    return int(n);
}

void hid_close(hid_device *dev)
{
    std::lock_guard<std::mutex> lock(mutex);
    // A close while a read is waiting is recorded so that a test can detect it through
    // closedDuringRead().
    if (dev->reading)
        closed_while_reading = true;
    handles.erase(dev->path);
    delete dev;
}
}
