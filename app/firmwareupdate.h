#pragma once
// The adapter firmware check and update: reads the "!V" reply, offers the update, restarts the
// adapter into its loader and waits for it to come back, makes sure it runs its loader, then
// writes the image chunk by chunk and ends with the check value. The main window owns the
// device; this drives the exchange.

#include "link/report.h"

#include <QElapsedTimer>
#include <QObject>

class HidDevice;
class QTimer;
class Transfer;
class Tavrik;
struct AdapterModel;
struct VersionReply;

class FirmwareUpdate : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareUpdate(Tavrik &window);

    // The image, its length, whether the end mark has gone, and the check value (eight hex digits).
    QByteArray data_hex;
    int listlength = 0;
    int sendemptylist = 0;
    QString checkValue;
    // The model named by the last "!V" reply, and the version of the file being written.
    const AdapterModel *model = nullptr;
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
    // Abandons the update where it stands (a new "打开设备", the device closed, the window
    // closing); the adapter keeps what it has and the update can be run again.
    void Cancel();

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

    Tavrik &window;
    // The image's write: its chunks carry no check byte; the link's reply watch is its limit.
    Transfer *transfer = nullptr;
    QTimer *loader_wait_timer = nullptr;
    QElapsedTimer loader_wait_clock;
};
