// libudev's monitor functions as the program calls them, over the pretend udev of usbstandins.h.
// The monitor's descriptor is one end of a socket pair: each event delivered makes it readable.

#include "usbstandins.h"

#include <libudev.h>

#include <deque>
#include <sys/socket.h>
#include <unistd.h>

// The context holds no state; it exists only to be counted in objects and deleted by udev_unref.
struct udev {};
struct udev_device {
    QByteArray action;
};
// fds[0] is the write end used by event and fds[1] the end handed out and read. Each queued action
// is matched by one byte on the socket, so readability tracks the queue.
struct udev_monitor {
    int fds[2] = {-1, -1};
    QByteArray subsystem;
    bool receiving = false;
    std::deque<QByteArray> events;
};

namespace {
standin::udev::Failure failing = standin::udev::Failure::None;
// The monitor that events go to. A newer monitor replaces it, and unref clears it.
udev_monitor *current = nullptr;
int objects = 0;
} // namespace

namespace standin::udev {
// Only the failure setting is cleared; the live count and the current monitor stay as they are.
void reset()
{
    failing = Failure::None;
}
void failAt(Failure failure)
{
    failing = failure;
}
void event(const char *action, const char *subsystem)
{
    // An empty filter lets every subsystem through. A set filter drops events of any other
    // subsystem, as it does those sent before receiving is enabled.
    if (!current || !current->receiving || (!current->subsystem.isEmpty() && current->subsystem != subsystem))
        return;
    current->events.push_back(action);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(current->fds[0], &byte, 1);
}
int live()
{
    return objects;
}
} // namespace standin::udev

extern "C" {
struct udev *udev_new(void)
{
    // A failing step returns null before counting, so live() does not rise for it.
    if (failing == standin::udev::Failure::Context)
        return nullptr;
    ++objects;
    return new struct udev;
}

struct udev *udev_unref(struct udev *context)
{
    --objects;
    delete context;
    return nullptr;
}

struct udev_monitor *udev_monitor_new_from_netlink(struct udev *, const char *)
{
    if (failing == standin::udev::Failure::Monitor)
        return nullptr;
    ++objects;
    current = new udev_monitor;
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, current->fds);
    return current;
}

int udev_monitor_filter_add_match_subsystem_devtype(struct udev_monitor *monitor, const char *subsystem, const char *)
{
    monitor->subsystem = subsystem;
    return 0;
}

int udev_monitor_enable_receiving(struct udev_monitor *monitor)
{
    if (failing == standin::udev::Failure::Receiving)
        return -1;
    monitor->receiving = true;
    return 0;
}

int udev_monitor_get_fd(struct udev_monitor *monitor)
{
    return monitor->fds[1];
}

struct udev_device *udev_monitor_receive_device(struct udev_monitor *monitor)
{
    char byte;
    // The empty queue is checked first, so a receive with no event returns null instead of
    // blocking on the socket.
    if (monitor->events.empty() || ::read(monitor->fds[1], &byte, 1) != 1)
        return nullptr;
    ++objects;
    auto *device = new udev_device{monitor->events.front()};
    monitor->events.pop_front();
    return device;
}

struct udev_device *udev_device_unref(struct udev_device *device)
{
    --objects;
    delete device;
    return nullptr;
}

struct udev_monitor *udev_monitor_unref(struct udev_monitor *monitor)
{
    --objects;
    ::close(monitor->fds[0]);
    ::close(monitor->fds[1]);
    // Clearing current stops later events from writing into a deleted monitor.
    if (current == monitor)
        current = nullptr;
    delete monitor;
    return nullptr;
}
}
