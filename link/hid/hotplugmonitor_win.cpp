#include "link/hid/hotplugmonitor.h"

// The main window receives the device-change message itself and runs the presence test.
struct HotPlugMonitor::Private {
};

HotPlugMonitor::HotPlugMonitor(QObject *parent) : QObject(parent), d(new Private) {}

bool HotPlugMonitor::isActive() const
{
    return true;
}

HotPlugMonitor::~HotPlugMonitor()
{
    delete d;
}
