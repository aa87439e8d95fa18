#pragma once
// Tells when a HID device arrives or leaves. On Linux a udev monitor on the hidraw
// subsystem; on Windows the main window's device-change message does this job instead.

#include <QObject>

class HotPlugMonitor : public QObject
{
    Q_OBJECT
public:
    explicit HotPlugMonitor(QObject *parent = nullptr);
    ~HotPlugMonitor() override;

    // Whether notices come: false when the monitor could not be started.
    bool isActive() const;

signals:
    void changed();

private:
    struct Private;
    Private *d = nullptr;
};
