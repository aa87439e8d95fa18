#pragma once
// An update of the firmware of the adapter the session holds, with no window: reads the image,
// restarts the adapter into its loader ("?U") and waits for it to leave the bus and come back,
// makes sure its loader runs, then writes the image chunk by chunk and ends with the check value
// the loader verifies. Where it stands, its progress and how it ended leave as signals; the
// window or a console decides what to tell and what to ask.

#include "link/hexfile.h"
#include "link/report.h"
#include "session/adaptersession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <optional>

class QTimer;
class RcvData;
class Transfer;

class FirmwareUpdater : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareUpdater(AdapterSession &session, QObject *parent = nullptr);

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

    // How an update ended when it did not end written.
    enum class Failure {
        Refused,          // a reply carried an error keyword (its message given)
        TimedOut,         // a reply did not come in time (the link has told it)
        NotLeft,          // the adapter did not leave the bus after "?U"
        NotBack,          // it did not come back in time
        NotOpened,        // it came back but does not open (the reason given)
        StillApplication, // it came back running its application, not its loader
        NoVersion,        // it came back but did not tell its version
    };
    Q_ENUM(Failure)

    // Reads the firmware file at `path` for the session's model into data_hex, with its check
    // value and the version its name tells. Returns what was read: a file that is not usable()
    // leaves the update as it was.
    HexImage LoadImage(const QString &path);
    // The adapter runs its application: restarts it into its loader with the guard word, waits
    // for it and writes the image loaded.
    void Update_Version(const QString &guardWord);
    // The adapter runs its loader: writes the image loaded.
    void Update_boot();
    // While the update waits for the returned adapter's version: takes the "!V" reply and
    // returns true; false for a reply that is not the update's.
    bool TakeVersion(const QByteArray &text);
    // Abandons the update where it stands; the adapter keeps what it has (after "?U", its loader)
    // and the update can be run again.
    void Cancel();
    // The bytes of the image the loader has acknowledged.
    qint64 writtenBytes() const;

    // The adapter back from its restart: the one being updated, or the only newcomer on the bus.
    std::optional<FoundAdapter> UpdatedAdapter() const;

signals:
    void stageChanged();
    // The loader accepted the image ("!W"): the chunks go.
    void writingStarted();
    // The image's progress in percent, after each acknowledged chunk.
    void progress(int percent);
    // The loader verified the image; the new firmware runs.
    void written();
    // The update ended without the image written; `detail` is the keyword's message for a
    // refusal, the opening's reason for NotOpened, empty otherwise.
    void failed(FirmwareUpdater::Failure failure, const QString &detail);

private:
    void WaitForLoader();
    void StartTransfer();
    void UpDate(const Report &report);
    void SendUpdate(const QByteArray &line, const QByteArray &data = {});
    void ShowProgress();
    void SetStage(Stage next);
    void Fail(Failure failure, const QString &detail = {});
    void LinkOpened(RcvData *link);

    AdapterSession &session;
    // The image's write: its chunks carry no check byte; the link's reply watch is its limit.
    Transfer *transfer = nullptr;
    QTimer *loader_wait_timer = nullptr;
    QElapsedTimer loader_wait_clock;
    // The adapters beside the one being updated when it restarted: never taken for it.
    QStringList bystanders;
};
