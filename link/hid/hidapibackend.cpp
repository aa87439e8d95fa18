/*
 * Puts real adapters behind the HidBackend and HidDevice seam through hidapi. HidapiBackend
 * initialises the library, lists and opens devices, and forwards the hot-plug monitor's notices as
 * devicesChanged. Each opened HidapiDevice runs a reader thread that polls for input reports and
 * passes them to the handler, while send() writes on the caller's thread. write_mutex keeps writes
 * and close apart, and handler_mutex keeps handler calls and handler replacement apart. close()
 * clears running and joins the reader before the handle is released.
 */
#include "link/hid/hidapibackend.h"

#include "link/hid/hotplugmonitor.h"

#include <hidapi/hidapi.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QString fromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// The calling thread's own error number of the call just made.
int lastError()
{
#ifdef Q_OS_WIN
    return int(GetLastError());
#else
    return errno;
#endif
}

class HidapiDevice : public HidDevice
{
public:
    HidapiDevice(hid_device *handle, HidDeviceInfo info) : handle(handle), device_info(std::move(info))
    {
        // reader is declared last and started in the body, so every member the loop uses already
        // exists.
        reader = std::thread([this] { readLoop(); });
    }
    ~HidapiDevice() override { close(); }

    HidDeviceInfo info() const override { return device_info; }

    QString send(const QByteArray &report) override
    {
        std::lock_guard<std::mutex> lock(write_mutex);
        if (!handle)
            return QStringLiteral("设备未打开");
        // hid_error() is not read here: the reader thread's reads replace that text at any time.
        errno = 0;
        const int written =
            hid_write(handle, reinterpret_cast<const unsigned char *>(report.constData()), size_t(report.size()));
        if (written < 0)
            return WriteErrorText(lastError());
        return {};
    }

    void setInputHandler(InputHandler h) override
    {
        std::lock_guard<std::mutex> lock(handler_mutex);
        handler = std::move(h);
    }

    void close() override
    {
        // The loop checks running on each pass and each read waits at most 50 ms, so the join ends
        // after about one timeout plus any handler call in progress.
        running = false;
        if (reader.joinable())
            reader.join();
        // Taking the write lock lets a send in progress finish before the handle closes. Later
        // sends then see nullptr and return the not-open text.
        std::lock_guard<std::mutex> lock(write_mutex);
        if (handle) {
            hid_close(handle);
            handle = nullptr;
        }
    }

private:
    void readLoop()
    {
        // hidraw hands over the 64 bytes without the report id; put it back in front.
        unsigned char buffer[65] = {0};
        while (running) {
            errno = 0;
            // Reading into buffer + 1 keeps byte 0 at the zero the buffer started with, which
            // serves as the report id.
            const int n = hid_read_timeout(handle, buffer + 1, 64, 50);
            // A signal that came while the read waited (Ctrl-C in the console program, whose
            // job then still talks to the adapter) is no fault of the device: read on.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break; // the device has gone; the hot-plug notice tells the window
            if (n == 0)
                continue;
            QByteArray report(reinterpret_cast<const char *>(buffer), 65);
            // A short read would leave bytes of an earlier report in the copy, so they are
            // replaced by zeros, and the handler always gets 65 bytes.
            if (n < 64)
                report.replace(1 + n, 64 - n, QByteArray(64 - n, '\0'));
            // The handler runs under handler_mutex, so setInputHandler waits for a call in
            // progress. This is what keeps the old handler from running after a replacement.
            std::lock_guard<std::mutex> lock(handler_mutex);
            if (handler)
                handler(report);
        }
    }

    hid_device *handle;
    HidDeviceInfo device_info;
    std::atomic<bool> running{true};
    std::mutex write_mutex;
    std::mutex handler_mutex;
    InputHandler handler;
    std::thread reader;
};

} // namespace

QString WriteErrorText(int error_number)
{
    // 0 means the write left no error number to describe.
    if (error_number == 0)
        return QStringLiteral("写入设备失败");
    return QStringLiteral("写入设备失败: %1")
        .arg(QString::fromStdString(std::error_code(error_number, std::system_category()).message()));
}

HidapiBackend::HidapiBackend(QObject *parent) : HidBackend(parent)
{
    hid_init();
    monitor = new HotPlugMonitor(this);
    connect(monitor, &HotPlugMonitor::changed, this, &HidBackend::devicesChanged);
}

HidapiBackend::~HidapiBackend()
{
    hid_exit();
}

bool HidapiBackend::hotPlugNotices() const
{
    return monitor->isActive();
}

QList<HidDeviceInfo> HidapiBackend::enumerate(quint16 vendor_id, quint16 product_id)
{
    QList<HidDeviceInfo> found;
    hid_device_info *list = hid_enumerate(vendor_id, product_id);
    for (hid_device_info *d = list; d; d = d->next) {
        HidDeviceInfo info;
        // The path is kept in the local 8-bit encoding and converted back the same way in open().
        info.path = QString::fromLocal8Bit(d->path);
        info.vendor_id = d->vendor_id;
        info.product_id = d->product_id;
        info.serial_number = fromWide(d->serial_number);
        info.product = fromWide(d->product_string);
        found.append(info);
    }
    hid_free_enumeration(list);
    return found;
}

std::unique_ptr<HidDevice> HidapiBackend::open(const HidDeviceInfo &device, QString *error)
{
    hid_device *handle = hid_open_path(device.path.toLocal8Bit().constData());
    if (!handle) {
        if (error)
            *error = QStringLiteral("无法打开设备 %1").arg(device.path);
        return nullptr;
    }
    return std::make_unique<HidapiDevice>(handle, device);
}
