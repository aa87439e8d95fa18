#pragma once
// The adapter firmware check and update: reads the "!V" reply, offers the update, restarts the
// adapter into its loader and waits for it to come back, makes sure it runs its loader, then
// writes the image chunk by chunk and ends with the check value. The adapter session holds the
// device; this drives the exchange and asks the user through prompts over `dialogParent`. What
// the window shows of it (status line, progress, menus) leaves as signals.

#include "link/report.h"
#include "session/adaptersession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <optional>

class HidDevice;
class QTimer;
class QWidget;
class RcvData;
class Transfer;
struct VersionReply;

class FirmwareUpdate : public QObject
{
    Q_OBJECT
public:
    FirmwareUpdate(AdapterSession &session, QWidget *dialogParent);

    // The image, its length, whether the end mark has gone, and the check value (eight hex digits).
    QByteArray data_hex;
    int listlength = 0;
    int sendemptylist = 0;
    QString checkValue;
    // The version of the file being written.
    QString update_version;

    // Where a started update stands: after "?U", waiting for the adapter to leave the bus, then
    // for it to come back (and open), then for its version reply to show its loader runs;
    // then writing the image.
    enum class Stage { None, Leaving, Returning, Confirming, Writing };
    Stage stage = Stage::None;
    bool running() const { return stage != Stage::None; }
    static constexpr int LoaderPollInterval = 100;  // ms between enumerations
    static constexpr int LoaderLeaveLimit = 5000;   // ms for the adapter to leave the bus
    static constexpr int LoaderReturnLimit = 10000; // ms for it to come back and open in its loader

    // The firmware check on the text of a "!V" reply.
    void CheckFirmware(const QByteArray &text);
    void Update_Version();
    void Update_boot();
    void UpDate(const Report &report);
    void WaitForLoader();
    // The adapter back from its restart: the one being updated, or the only one on the bus.
    std::optional<FoundAdapter> UpdatedAdapter() const;
    // Abandons the update where it stands (a new "打开设备", the device closed, the window
    // closing); the adapter keeps what it has and the update can be run again.
    void Cancel();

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
    void ConfirmLoader(const VersionReply &reply);
    // Reads the model's firmware file into data_hex; false (with the reason shown) when the
    // file cannot be written into an adapter as it is.
    bool LoadImage(const QString &fileName);
    void StartTransfer();
    void SendUpdate(const QByteArray &line, const QByteArray &data = {});
    void ShowProgress();
    void SetStage(Stage next);
    void EndLoaderWait(const QString &text);

    void LinkOpened(RcvData *link);

    AdapterSession &session;
    QWidget *dialogParent;
    // The image's write: its chunks carry no check byte; the link's reply watch is its limit.
    Transfer *transfer = nullptr;
    QTimer *loader_wait_timer = nullptr;
    QElapsedTimer loader_wait_clock;
    // The adapters beside the one being updated when it restarted: never taken for it.
    QStringList bystanders;
};
