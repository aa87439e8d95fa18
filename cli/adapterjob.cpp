/*
 * Runs one job on one adapter as a chain of stages driven by the link's signals: start opens the
 * adapter and asks its version, onVersion checks the reply, openBus sends the command's open line,
 * onBusReport confirms it, startOnBus connects the programmer module and starts the command,
 * jobEnded sends the close line, and finish releases the adapter. Each handler first checks the
 * stage it expects and does nothing otherwise. When a job needs no bus, no claim is made and the
 * command starts right after the version check. The code the command ends with is held in
 * pending_code until the close is answered.
 */
#include "cli/adapterjob.h"

#include "cli/console.h"
#include "session/firmware.h"

AdapterJob::AdapterJob(HidBackend *backend, const FoundAdapter &adapter, std::unique_ptr<BusCommand> command,
                       Console &console, QObject *parent)
    : QObject(parent), session(backend), adapter(adapter), command(std::move(command)), console(console)
{
    // A claim is made only for a command that needs a bus. Later steps test it to decide whether a
    // close line must be sent before the job ends.
    if (this->command->needsBus())
        claim.emplace(this->command->bus());
    this->command->attach(session);
    progress_timer.setInterval(100);
    close_limit.setSingleShot(true);
    close_limit.setInterval(CloseLimitMs);
    // The close limit runs only from closeBus on. If it fires, the job ends as timed out, whatever
    // code the command ended with.
    connect(&close_limit, &QTimer::timeout, this, [this] {
        finish(ExitTimedOut, QStringLiteral("time-out: the adapter did not close the bus"));
    });
    connect(&progress_timer, &QTimer::timeout, this, &AdapterJob::showProgress);
    connect(this->command.get(), &BusCommand::ended, this, &AdapterJob::jobEnded);
    // Every link the session makes: a job that restarts the adapter gets a new one.
    connect(&session, &AdapterSession::linkOpened, this,
            [this](RcvData *link) { connect(link, &RcvData::notice, this, &AdapterJob::onNotice); });
    connect(&session, &AdapterSession::versionReceived, this, &AdapterJob::onVersion);
    // An unplugged adapter at any stage stops the command first, so that it sends and reports
    // nothing more, then ends the job.
    connect(&session, &AdapterSession::adapterGone, this, [this](const QString &text) {
        this->command->abandon();
        finish(ExitNoAdapter, QStringLiteral("%1 (%2)").arg(text, this->adapter.info.path));
    });
}

AdapterJob::~AdapterJob()
{
    session.ReleaseDevice();
}

void AdapterJob::start()
{
    QString error;
    if (!session.OpenAdapter(adapter, &error))
        return finish(ExitNoAdapter, QStringLiteral("cannot open the adapter %1: %2").arg(adapter.info.path, error));
    // From here on, a version reply is taken only while the stage is Version.
    stage = Stage::Version;
    console.detail(QStringLiteral("adapter %1 open, asking its version").arg(adapter.info.path));
    // One request, under the link's reply watch: a repeated request could be answered after
    // the job has begun, and a job without a bus would take that answer for its own.
    session.Send_V_Command();
}

void AdapterJob::onVersion(const QByteArray &text)
{
    // A version answer that comes in any later stage is dropped, so it never restarts the bus
    // open.
    if (stage != Stage::Version)
        return;
    const VersionReply reply = ParseVersionReply(text);
    console.detail(QStringLiteral("adapter %1, firmware %2").arg(reply.psn, reply.app));
    // A reply without a boot loader version is not one of these adapters. A reply with only the
    // loader version is accepted only by a command that works on the loader.
    if (!reply.has_boot)
        return finish(ExitNoAdapter, QStringLiteral("the adapter %1 answered its version request without a boot loader "
                                                    "version: not an adapter this program knows")
                                         .arg(adapter.info.path));    if (reply.app.isEmpty() && !command->takesLoader())
        return finish(ExitNoAdapter, QStringLiteral("the adapter %1 runs only its boot loader: update its firmware "
                                                    "with 'tavrik-cli firmware update'")
                                         .arg(adapter.info.path));
    // A Ctrl-C that came during the version request ends the job here, before anything is opened.
    if (interrupted)
        return finish(ExitInterrupted, {});
    command->setAdapter(adapter.device_type, text);
    openBus();
}

void AdapterJob::openBus()
{
    RcvData *link = session.rcvClass;
    if (!command->needsBus()) {
        stage = Stage::Running;
        progress_timer.start();
        return command->start(link);
    }
    stage = Stage::Opening;
    // The bus flag is set before the open line goes out. It is cleared again when the bus refuses,
    // or when its close is answered.
    link->flag(command->bus()) = 1;
    connect(&link->module(command->bus()), &LinkModule::received, this, &AdapterJob::onBusReport);
    console.detail(QStringLiteral("opening the bus: %1").arg(QString::fromLatin1(command->openLine()).trimmed()));
    link->SendData(link->GetSend(command->openLine()));
}

void AdapterJob::onBusReport(const Report &report)
{
    // Time-outs reach the job through onNotice, so here they are ignored, as are reports outside
    // the open and close exchanges.
    if (report.isOverTime() || (stage != Stage::Opening && stage != Stage::Closing))
        return;
    RcvData *link = session.rcvClass;
    if (const QString error = ReplyError(report); !error.isEmpty()) {
        link->flag(command->bus()) = 0;
        if (stage == Stage::Closing)
            return finish(pending_code, pending_text);
        return finish(ExitChipRefused, QStringLiteral("the adapter refused to open the bus: %1").arg(error));
    }
    // Only an answer starting with "!M" confirms the open or close. Other reports from the bus
    // module are passed over.
    if (!report.startsWith("!M"))
        return;
    if (stage == Stage::Closing) {
        link->flag(command->bus()) = 0;
        return finish(pending_code, pending_text);
    }
    claim->opened(command->openLine());
    // A Ctrl-C that came while the open was pending is acted on only now, once the bus is known to
    // be open, so the open line is answered by a close line.
    if (interrupted)
        return closeBus(ExitInterrupted, {});
    startOnBus();
}

void AdapterJob::startOnBus()
{
    if (stage != Stage::Opening)
        return;
    RcvData *link = session.rcvClass;
    // When the programmer module sits on another row than the bus, the claim hands the bus over to
    // it. closeBus releases it again.
    if (command->programmer().row() != command->bus().row())
        claim->handOver(*link, command->programmer());
    connect(&link->module(command->programmer()), &LinkModule::received, command.get(), &BusCommand::DealData);
    stage = Stage::Running;
    progress_timer.start();
    command->start(link);
}

void AdapterJob::jobEnded(int job_code, const QString &text)
{
    if (stage != Stage::Running)
        return;
    if (!claim)
        return finish(job_code, text);
    // After a Ctrl-C the job's own code becomes ExitInterrupted, but a time-out or a lost adapter
    // keeps its code. For example, a command that ends with ExitDone after Ctrl-C is reported as
    // ExitInterrupted.
    closeBus(interrupted && job_code != ExitTimedOut && job_code != ExitNoAdapter ? ExitInterrupted : job_code, text);
}

void AdapterJob::closeBus(int job_code, const QString &text)
{
    progress_timer.stop();
    console.endProgress();
    RcvData *link = session.rcvClass;
    // The programmer is disconnected first, so that the close answer and any late data go only to
    // onBusReport and not to the command.
    disconnect(&link->module(command->programmer()), &LinkModule::received, command.get(), &BusCommand::DealData);
    claim->release(*link, command->programmer());
    claim->closed();
    link->flag(command->bus()) = 1;
    stage = Stage::Closing;
    pending_code = job_code;
    pending_text = text;
    close_limit.start();
    // No finish is called here: the exit comes from onBusReport when the close is answered, or
    // from close_limit if it is not.
    link->SendData(link->GetSend(command->closeLine()));
}

void AdapterJob::onNotice(const QString &text, RcvData::Severity, RcvData::NoticeKind kind)
{
    if (stage == Stage::Done)
        return;
    // Any time-out outside the close stops the command and ends the job with ExitTimedOut.
    if (kind == RcvData::TimeOut) {
        // A stopped read's data still come before the close is answered: the close has its
        // own, longer limit.
        if (stage == Stage::Closing)
            return console.detail(text);
        command->abandon();
        return finish(ExitTimedOut, QStringLiteral("time-out: %1").arg(text));
    }
    if (kind == RcvData::WriteFailed) {
        command->abandon();
        return finish(ExitNoAdapter, QStringLiteral("the adapter %1 cannot be written: %2").arg(adapter.info.path, text));
    }
    console.note(text);
}

void AdapterJob::interrupt()
{
    // A second Ctrl-C while the command still runs gives up its own stopping. It closes the bus at
    // once, or ends the job when there is no bus.
    if (stage == Stage::Running && interrupted) {
        command->abandon();
        return claim ? closeBus(ExitInterrupted, {}) : finish(ExitInterrupted, {});
    }
    interrupted = true;
    // Before the bus open is sent there is nothing to undo, so the job ends at once.
    if (stage == Stage::Idle || stage == Stage::Version)
        return finish(ExitInterrupted, {});
    // In the Closing stage, a first Ctrl-C only sets the flag: the close already under way decides
    // the end.
    if (stage == Stage::Opening && claim && !claim->openLine().isEmpty())
        return closeBus(ExitInterrupted, {});
    if (stage == Stage::Running)
        command->interrupt();
}

void AdapterJob::showProgress()
{
    const ProgressState state = command->progress();
    // A command reports total 0 for stages it does not measure, and those stages show no progress
    // line.
    if (state.total > 0)
        console.progress(state);
}

void AdapterJob::finish(int exit_code, const QString &text)
{
    // Every ending path comes through here: the first call wins and later ones do nothing. This
    // covers, for example, a close answer that arrives after close_limit fired.
    if (stage == Stage::Done)
        return;
    stage = Stage::Done;
    progress_timer.stop();
    close_limit.stop();
    console.endProgress();
    session.ReleaseDevice();
    code = exit_code;
    // An interrupt always prints "stopped", whatever text was passed.
    if (exit_code == ExitInterrupted)
        console.error(QStringLiteral("stopped"));
    else if (!text.isEmpty())
        console.error(text);
    emit finished(exit_code);
}
