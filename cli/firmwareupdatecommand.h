#pragma once
// "firmware update [FILE]": writes the firmware file for the adapter's model (the one the firmware
// check names, or FILE) into the adapter. An adapter that runs its application is restarted into
// its loader first; one that runs only its loader (a first update, or one interrupted) is written
// at once, so running the command again recovers an adapter left in its loader.
//
// Ctrl-C while the image is written does not stop it halfway: the update goes on to its end, and
// a second Ctrl-C leaves the adapter in its loader, where the next "firmware update" writes it.

#include "cli/buscommand.h"
#include "session/firmwareupdater.h"

#include <QElapsedTimer>

#include <memory>

class FirmwareUpdateCommand : public BusCommand
{
    Q_OBJECT
public:
    using BusCommand::BusCommand;

    bool needsBus() const override { return false; }
    bool takesLoader() const override { return true; }
    void attach(AdapterSession &session) override;
    void setAdapter(int, const QByteArray &version) override { reply = version; }
    int prepare(QString *error) override;
    void start(RcvData *link) override;
    void interrupt() override;
    void abandon() override;
    ProgressState progress() const override;
    qint64 bytes() const override { return written ? updater->listlength : 0; }

public slots:
    void DealData(const Report &) override {}

private:
    void Failed(FirmwareUpdater::Failure failure, const QString &detail);
    void end(int code, const QString &text = {});
    // The adapter is in its loader with the image not (all) written: how to get it back.
    void tellRecovery();

    AdapterSession *session = nullptr;
    std::unique_ptr<FirmwareUpdater> updater;
    QByteArray reply;
    QString file; // the firmware file, shown as the user named it or as found
    QElapsedTimer writing_clock;
    bool written = false;
    bool over = false;
};
