#pragma once
// One job on one adapter, from opening it to releasing it: the version check, the bus the job
// needs opened and handed to its programmer module, the job, the bus closed again. What the link
// reports is shown on the job's console; a time-out ends the job with ExitTimedOut, a failed
// write or an unplugged adapter with ExitNoAdapter. Nothing here is global: several jobs may run
// side by side in one process, each on its own adapter.

#include "cli/buscommand.h"
#include "engines/busclaim.h"
#include "session/adaptersession.h"

#include <QTimer>

#include <memory>
#include <optional>

class AdapterJob : public QObject
{
    Q_OBJECT
public:
    AdapterJob(HidBackend *backend, const FoundAdapter &adapter, std::unique_ptr<BusCommand> command, Console &console,
               QObject *parent = nullptr);
    ~AdapterJob() override;

    void start();
    // Ctrl-C: the first stops the job as the window's stop does and closes the bus; a second one
    // while the job still puts the chip back gives that up.
    void interrupt();
    int exitCode() const { return code; }
    // The bytes the job covers on the chip.
    qint64 bytes() const { return command->bytes(); }
    // The link to the adapter while it is open, else nullptr.
    RcvData *link() const { return session.rcvClass; }

    // How long the bus's close may wait for its answer: behind the rest of a stopped read's
    // request (at most 0x50000 bytes, 52 a millisecond).
    static constexpr int CloseLimitMs = 10000;

signals:
    void finished(int code);

private:
    enum class Stage { Idle, Version, Opening, Running, Closing, Done };

    void onVersion(const QByteArray &text);
    void openBus();
    void startOnBus();
    void onBusReport(const Report &report);
    void onNotice(const QString &text, RcvData::Severity, RcvData::NoticeKind kind);
    void jobEnded(int job_code, const QString &text);
    void closeBus(int job_code, const QString &text);
    void finish(int exit_code, const QString &text);
    void showProgress();

    AdapterSession session;
    FoundAdapter adapter;
    std::unique_ptr<BusCommand> command;
    Console &console;
    std::optional<BusClaim> claim; // the bus the job runs on, if any
    QTimer progress_timer;
    QTimer close_limit;
    Stage stage = Stage::Idle;
    bool interrupted = false;
    int code = ExitDone;
    int pending_code = ExitDone; // the job's own end, told once the bus is closed
    QString pending_text;
};
