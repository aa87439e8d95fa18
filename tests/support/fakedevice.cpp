/*
 * Fake HID devices and their bus. Every write is recorded in the device's list and in the
 * backend's shared log. Input reports go straight to the installed handler.
 */
#include "fakedevice.h"

#include "link/protocol.h"

QString FakeDevice::send(const QByteArray &report)
{
    // A failing write records nothing and skips on_send.
    if (!write_error.isEmpty())
        return write_error;
    sent.append(report);
    if (log)
        log->append(report);
    // on_send runs after the report is recorded, so any reply it triggers already sees it in
    // `sent`.
    if (on_send)
        on_send(report);
    return {};
}

QByteArray HidReport(const QByteArray &text, const QByteArray &data)
{
    QByteArray report(protocol::ReportSize, '\0');
    // Byte 0 is report id 0, so the body is cut at ReportSize - 1.
    const QByteArray body = (text + data).left(protocol::ReportSize - 1);
    report.replace(1, body.size(), body);
    return report;
}

void FakeDevice::receive(const QByteArray &text, const QByteArray &data)
{
    receiveRaw(HidReport(text, data));
}

void FakeDevice::receiveRaw(const QByteArray &report)
{
    if (handler)
        handler(report);
}

QList<QByteArray> FakeDevice::lines() const
{
    QList<QByteArray> result;
    for (const QByteArray &report : sent) {
        const int end = report.indexOf("\r\n");
        // For "\0AB\r\n", end is 3 and mid(1, 4) gives "AB\r\n"; a report without CR LF yields its
        // whole rest, zero fill included.
        result.append(end < 0 ? report.mid(1) : report.mid(1, end + 1));
    }
    return result;
}

void FakeBackend::plug(quint16 vendor_id, quint16 product_id, const QString &path, const QString &serial)
{
    HidDeviceInfo info;
    info.serial_number = serial;
    info.vendor_id = vendor_id;
    info.product_id = product_id;
    info.path = path;
    present.append(info);
    if (hot_plug)
        emit devicesChanged();
}

void FakeBackend::unplug(const QString &path)
{
    // Walking backwards keeps removeAt from skipping entries; every entry with that path goes.
    for (int i = present.size() - 1; i >= 0; --i) {
        if (present[i].path == path)
            present.removeAt(i);
    }
    if (hot_plug)
        emit devicesChanged();
}

QList<HidDeviceInfo> FakeBackend::enumerate(quint16 vendor_id, quint16 product_id)
{
    QList<HidDeviceInfo> found;
    for (const HidDeviceInfo &info : present) {
        if (info.vendor_id == vendor_id && info.product_id == product_id)
            found.append(info);
    }
    return found;
}

std::unique_ptr<HidDevice> FakeBackend::open(const HidDeviceInfo &device, QString *)
{
    auto opened = std::make_unique<FakeDevice>(device);
    last_opened = opened.get();
    // Pointing into the backend's list keeps the reports after the device is destroyed.
    opened->log = &sent;
    if (on_open)
        on_open(*opened);
    return opened;
}
