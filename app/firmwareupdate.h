#pragma once
// The window's face of the adapter firmware check and update: reads the "!V" reply, offers the
// update and asks the user through prompts over `dialogParent`, and shows how the update (run by
// the session's FirmwareUpdater) goes and ends. What the window shows of it (status line,
// progress, menus) leaves as signals.

#include "session/firmwareupdater.h"

#include <QObject>

class HidDevice;
class QWidget;

class FirmwareUpdate : public QObject
{
    Q_OBJECT
public:
    FirmwareUpdate(AdapterSession &session, QWidget *dialogParent);

    FirmwareUpdater &updater() { return engine; }
    bool running() const { return engine.running(); }

    // The firmware check on the text of a "!V" reply.
    void CheckFirmware(const QByteArray &text);
    // Abandons the update where it stands (a new "打开设备", the device closed, the window
    // closing); the adapter keeps what it has and the update can be run again.
    void Cancel() { engine.Cancel(); }

signals:
    // The stage changed: whether "打开设备" may be offered changes with it.
    void stageChanged();
    // A text for the status line.
    void status(const QString &text);
    // The image's progress in percent.
    void progress(int percent);
    // The adapter runs its firmware (up to date, declined, or just written): the modules open.
    void firmwareReady();
    // The update ended in a way that closes the device.
    void closeRequested();

private:
    // Whether the adapter asked about is still the open one after a modal prompt: it may have
    // been unplugged while the prompt was up (a notice not handled yet is handled here), and
    // the disconnect has then been reported.
    bool StillOpen(const HidDevice *asked);
    // Reads the model's firmware file; false (with the reason shown) when the file cannot be
    // written into an adapter as it is.
    bool LoadImage(const QString &fileName);
    void Update_Version();
    void Update_boot();
    void Written();
    void Failed(FirmwareUpdater::Failure failure, const QString &detail);

    AdapterSession &session;
    QWidget *dialogParent;
    FirmwareUpdater engine;
};
