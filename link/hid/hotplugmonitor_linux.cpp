/*
 * On Linux, watches udev's netlink events for the hidraw subsystem and emits changed() once per
 * event received, driven by a QSocketNotifier in the Qt event loop. The constructor stops at the
 * first step that fails, which leaves the notifier null, and isActive then reports false. The
 * destructor releases whichever udev objects were created.
 */
#include "link/hid/hotplugmonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

struct HotPlugMonitor::Private {
    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    QSocketNotifier *notifier = nullptr;
};

HotPlugMonitor::HotPlugMonitor(QObject *parent) : QObject(parent), d(new Private)
{
    d->context = udev_new();
    if (!d->context)
        return;
    d->monitor = udev_monitor_new_from_netlink(d->context, "udev");
    if (!d->monitor)
        return;
    udev_monitor_filter_add_match_subsystem_devtype(d->monitor, "hidraw", nullptr);
    if (udev_monitor_enable_receiving(d->monitor) < 0)
        return;
    d->notifier = new QSocketNotifier(udev_monitor_get_fd(d->monitor), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        // Receiving the device takes the event off the socket. Only the fact of a change matters,
        // so it is released at once.
        if (udev_device *device = udev_monitor_receive_device(d->monitor)) {
            udev_device_unref(device);
            emit changed();
        }
    });
}

bool HotPlugMonitor::isActive() const
{
    return d->notifier != nullptr;
}

HotPlugMonitor::~HotPlugMonitor()
{
    if (d->monitor)
        udev_monitor_unref(d->monitor);
    if (d->context)
        udev_unref(d->context);
    delete d;
}
