#pragma once
// The adapter firmware check and update: reads the "!V" reply, offers the update, restarts the
// adapter into its loader and waits for it to come back, then writes the image chunk by chunk
// and ends with the check value. The main window owns the device; this drives the exchange.

#include "link/report.h"

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class Tavrik;
struct AdapterModel;

class FirmwareUpdate : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareUpdate(Tavrik &window);

    // The image, its length, chunks sent, bytes counted for the progress bar, whether the end
    // mark has gone, and the check value (eight hex digits).
    QByteArray data_hex;
    int listlength = 0;
    int multiple = 0;
    int sumlength = 0;
    int sendemptylist = 0;
    QString checkValue;
    // The model named by the last "!V" reply, and the version of the file being written.
    const AdapterModel *model = nullptr;
    QString update_version;

    // Waiting for the adapter to leave the bus after "?U", then to return in its loader.
    enum class LoaderWait { None, Leaving, Returning };
    LoaderWait loader_wait = LoaderWait::None;
    static constexpr int LoaderPollInterval = 100;  // ms between enumerations
    static constexpr int LoaderLeaveLimit = 5000;   // ms for the adapter to leave the bus
    static constexpr int LoaderReturnLimit = 10000; // ms for it to come back in its loader

    // The firmware check on the text of a "!V" reply.
    void CheckFirmware(const QByteArray &text);
    void Update_Version();
    void Update_boot();
    void UpDate(const Report &report);
    void WaitForLoader();
    // Stops waiting for the loader (a new "打开设备").
    void Cancel();

private:
    // Reads the model's firmware file into data_hex; false (with the reason shown) when the
    // file cannot be written into an adapter as it is.
    bool LoadImage(const QString &fileName);
    void StartTransfer();
    void SendUpdate(const QByteArray &line, const QByteArray &data = {});
    void ShowProgress();
    void EndLoaderWait(const QString &text);

    Tavrik &window;
    QTimer *loader_wait_timer = nullptr;
    QElapsedTimer loader_wait_clock;
};
