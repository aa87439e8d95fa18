/*
 * Runs the command-line program: parses the arguments, answers help, man and completion requests
 * directly, validates the command before any adapter is opened, picks the simulated or hidapi
 * backend, and then either lists adapters or runs one job per chosen adapter. A non-negative
 * return from start() is the exit code at once; -1 means the event loop runs and done() later
 * quits the application with the code. Ctrl-C is turned into a byte on a socket pair, so the stop
 * is handled in the event loop and not in the signal handler. In --all mode each adapter gets its
 * own Seat with its own console, job and clock, and seatDone() waits until every seat has
 * finished.
 */
#include "cli/cliprogram.h"

#include "cli/adapterjob.h"
#include "cli/adapterlist.h"
#include "cli/bootcommand.h"
#include "cli/cancommand.h"
#include "cli/eepromcommand.h"
#include "cli/firmwarecommand.h"
#include "cli/firmwareupdatecommand.h"
#include "cli/flashcommand.h"
#include "cli/supplycommand.h"
#include "cli/uartcommand.h"
#include "cli/simstate.h"
#include "link/hid/hidapibackend.h"
#include "sim/simoptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The socket pair between the Ctrl-C handler and the event loop: the handler writes a byte to
// the first, the loop reads it from the second.
int interrupt_pair[2] = {-1, -1};

// Runs in signal context, so it only writes one byte to the socket pair. The Qt work happens later
// in interrupted().
void OnInterrupt(int)
{
    const char byte = 1;
    // A failed write is ignored. The handler has no way to report it.
    [[maybe_unused]] const ssize_t written = ::write(interrupt_pair[0], &byte, 1);
}
} // namespace

// The check order matters: "firmware update" must be tested before plain "firmware", or the update
// would get the generic FirmwareCommand. Any other command yields nullptr, which start() takes as
// the adapter listing.
std::unique_ptr<BusCommand> MakeBusCommand(const CliArguments &args, Console &console)
{
    if (args.command() == QLatin1String("flash"))
        return std::make_unique<FlashCommand>(args, console);
    if (args.command() == QLatin1String("boot"))
        return std::make_unique<BootCommand>(args, console);
    if (args.command() == QLatin1String("can"))
        return std::make_unique<CanCommand>(args, console);
    if (args.command() == QLatin1String("uart"))
        return std::make_unique<UartCommand>(args, console);
    if (args.command() == QLatin1String("supply"))
        return std::make_unique<SupplyCommand>(args, console);
    if (args.command() == QLatin1String("firmware") && args.action() == QLatin1String("update"))
        return std::make_unique<FirmwareUpdateCommand>(args, console);
    if (args.command() == QLatin1String("firmware"))
        return std::make_unique<FirmwareCommand>(args, console);
    if (args.command() == QLatin1String("eeprom"))
        return std::make_unique<EepromCommand>(args, console);
    return nullptr;
}

CliProgram::CliProgram(QObject *parent) : QObject(parent)
{
    // Each Seat copies this flag from the main console. Ganged seats later switch it off.
    console.terminal = ::isatty(STDERR_FILENO);
}

CliProgram::~CliProgram()
{
    // The notifier exists only when socketpair() succeeded and the handler was installed. SIGINT
    // is reset before the sockets are closed, so the handler can no longer write to a closed
    // descriptor.
    if (signal_notifier) {
        std::signal(SIGINT, SIG_DFL);
        ::close(interrupt_pair[0]);
        ::close(interrupt_pair[1]);
    }
}

// Early failures return their exit code before any backend, signal handler or job exists. Only the
// paths that end in AdapterList::start() or startJobs() return -1.
int CliProgram::start(const QStringList &arguments)
{
    QString error;
    const std::optional<CliArguments> parsed = ParseArguments(arguments, &error);
    if (!parsed) {
        console.error(error);
        return ExitBadInput;
    }
    const CliArguments &args = *parsed;
    if (args.has("help")) {
        std::fputs(HelpText().toUtf8().constData(), stdout);
        return ExitDone;
    }
    if (args.has("man")) {
        std::fputs(ManPage().toUtf8().constData(), stdout);
        return ExitDone;
    }
    if (args.has("completion")) {
        if (args.value("completion") != QLatin1String("bash")) {
            console.error(QStringLiteral("no completion for '%1' (bash only)").arg(args.value("completion")));
            return ExitBadInput;
        }
        std::fputs(BashCompletion().toUtf8().constData(), stdout);
        return ExitDone;
    }
    // These flags are set only after help, man and completion, so those outputs ignore --json and
    // --quiet.
    console.json = args.has("json");
    console.quiet = args.has("quiet");
    console.verbose = args.has("verbose");

    if (args.has("all") && args.has("adapter")) {
        console.error(QStringLiteral("--all and --adapter do not go together"));
        return ExitBadInput;
    }
    // A read under --all is refused whether "read" is the action or the third word. Every job
    // would get the same output file.
    if (args.has("all") && (args.action() == QLatin1String("read") || args.words.value(2) == QLatin1String("read"))) {
        console.error(QStringLiteral("--all does not go with a read: every adapter would write the same file"));
        return ExitBadInput;
    }
    // Checked before any adapter is opened; each job then makes its own.
    const std::unique_ptr<BusCommand> command = MakeBusCommand(args, console);
    if (command) {
        // This prepare() only validates. Its command object is dropped at the end of start(), and
        // startJobs() builds and prepares a fresh one per adapter.
        const int prepared = command->prepare(&error);
        if (prepared != ExitDone) {
            console.error(error);
            return prepared;
        }
    }

    if (args.has("simulate")) {
        std::unique_ptr<SimBus> sim = SimulatedBackend(args.value("simulate"), &error);
        if (!sim) {
            console.error(QStringLiteral("--simulate: %1").arg(error));
            return ExitBadInput;
        }
        simulated = sim.get();
        state_folder = args.value("simulate-state");
        backend = std::move(sim);
        // Saved chip state is loaded into every simulated adapter only when --simulate-state was
        // given. With an empty folder the loop body never runs.
        for (int n = 0; n < simulated->count() && !state_folder.isEmpty(); ++n) {
            if (!LoadSimState(simulated->at(n).adapter(), SimStateFolder(n), &error)) {
                console.error(error);
                return ExitBadInput;
            }
        }
    } else if (args.has("simulate-state")) {
        console.error(QStringLiteral("--simulate-state goes with --simulate"));
        return ExitBadInput;
    } else {
        backend = std::make_unique<HidapiBackend>();
    }

    // If socketpair() fails, no handler is installed and Ctrl-C keeps its default action of ending
    // the process. SA_RESTART lets system calls interrupted by the signal resume instead of
    // failing.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, interrupt_pair) == 0) {
        signal_notifier = new QSocketNotifier(interrupt_pair[1], QSocketNotifier::Read, this);
        connect(signal_notifier, &QSocketNotifier::activated, this, &CliProgram::interrupted);
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
    }

    // With no bus command, the adapter list runs asynchronously and its finished signal leads to
    // done().
    if (!command) {
        list = std::make_unique<AdapterList>(backend.get(), console);
        connect(list.get(), &AdapterList::finished, this, &CliProgram::done);
        list->start();
        return -1;
    }

    AdapterSession finder(backend.get());
    // --all takes every adapter found. Otherwise --adapter selects one by serial number or path,
    // and with neither the first adapter found is used.
    if (args.has("all")) {
        const QList<FoundAdapter> found = finder.FindAdapters();
        if (found.isEmpty()) {
            console.error(QStringLiteral("no adapter found"));
            return ExitNoAdapter;
        }
        return startJobs(args, found, true);
    }
    const QString wanted = args.value("adapter");
    std::optional<FoundAdapter> chosen;
    if (!wanted.isEmpty()) {
        chosen = finder.FindAdapter(wanted);
    } else if (const QList<FoundAdapter> found = finder.FindAdapters(); !found.isEmpty()) {
        chosen = found.first();
    }
    if (!chosen) {
        console.error(wanted.isEmpty() ? QStringLiteral("no adapter found")
                                       : QStringLiteral("no adapter with serial number or path '%1'").arg(wanted));
        return ExitNoAdapter;
    }
    return startJobs(args, {*chosen}, false);
}

int CliProgram::startJobs(const CliArguments &args, const QList<FoundAdapter> &adapters, bool ganged)
{
    // Stored so that seatDone() knows whether to print a per-adapter result line.
    gang = ganged;
    for (const FoundAdapter &adapter : adapters) {
        auto seat = std::make_unique<Seat>();
        seat->console = console;
        if (gang) {
            seat->console.adapter = AdapterSession::AdapterKey(adapter);
            seat->console.terminal = false; // several bars cannot share a line: plain lines, each named
        }
        // Each job reads its own files: a job may keep and change what it read.
        std::unique_ptr<BusCommand> command = MakeBusCommand(args, seat->console);
        QString error;
        // A failed prepare returns its code before the start loop below, so no job on any adapter
        // has begun.
        if (const int prepared = command->prepare(&error); prepared != ExitDone) {
            console.error(error);
            return prepared;
        }
        seat->job = std::make_unique<AdapterJob>(backend.get(), adapter, std::move(command), seat->console);
        Seat *raw = seat.get();
        // The raw Seat pointer stays valid as the vector grows, because each Seat lives on the
        // heap behind its unique_ptr.
        connect(raw->job.get(), &AdapterJob::finished, this, [this, raw](int code) { seatDone(*raw, code); });
        seats.push_back(std::move(seat));
    }
    // Jobs start only after every adapter's command has been prepared. Each clock starts just
    // before its job, so the reported seconds cover that job alone.
    for (const std::unique_ptr<Seat> &seat : seats) {
        seat->clock.start();
        seat->job->start();
    }
    return -1;
}

void CliProgram::seatDone(Seat &seat, int code)
{
    seat.over = true;
    if (gang) {
        // Rate example: 65536 bytes done in 2.00 s gives 32768 B/s. A failed job reports 0 bytes,
        // and a zero duration gives rate 0 instead of a division by zero.
        const double seconds = seat.clock.nsecsElapsed() / 1e9;
        const qint64 bytes = code == ExitDone ? seat.job->bytes() : 0;
        const double rate = seconds > 0 ? bytes / seconds : 0;
        const QString result = code == ExitDone ? QStringLiteral("ok") : ExitMeaning(code);
        // The console puts the adapter's name before the line.
        seat.console.result(QStringLiteral("%1  %2 s  %3 B/s")
                                .arg(result)
                                .arg(seconds, 0, 'f', 2)
                                .arg(qint64(rate)),
                            {{"command", "all"},
                             {"exit", code},
                             {"result", result},
                             {"seconds", seconds},
                             {"bytes", bytes},
                             {"bytes_per_second", qint64(rate)}});
    }
    // Nothing is decided until every seat is over. Each finished seat returns here until the last
    // one.
    for (const std::unique_ptr<Seat> &other : seats) {
        if (!other->over)
            return;
    }
    // The first failure in the order of the adapters; 0 when every job is done.
    for (const std::unique_ptr<Seat> &other : seats) {
        // Reads each job's own exitCode(), not the code passed in, so the exit code depends on
        // adapter order and not on which job finished last.
        if (other->job->exitCode() != ExitDone)
            return done(other->job->exitCode());
    }
    done(ExitDone);
}

void CliProgram::interrupted()
{
    char byte;
    // Draining the byte keeps the notifier from firing again for the same Ctrl-C.
    [[maybe_unused]] const ssize_t got = ::read(interrupt_pair[1], &byte, 1);
    // Running jobs are asked to stop, and their finished signals go through seatDone() to done().
    // Jobs already over are left alone.
    if (!seats.empty()) {
        for (const std::unique_ptr<Seat> &seat : seats) {
            if (!seat->over)
                seat->job->interrupt();
        }
        return;
    }
    // Without seats, the adapter list was running, so the program stops with ExitInterrupted
    // directly.
    console.error(QStringLiteral("stopped"));
    done(ExitInterrupted);
}

QString CliProgram::SimStateFolder(int index) const
{
    // Example: with three simulated adapters, index 0 maps to "<state_folder>/1". With one
    // adapter, the folder itself is used.
    if (simulated->count() == 1)
        return state_folder;
    return QDir(state_folder).filePath(QString::number(index + 1));
}

void CliProgram::done(int code)
{
    QString error;
    // State is saved only for a simulated backend with a state folder. A save failure turns
    // success into ExitBadInput but keeps an earlier failure code.
    for (int n = 0; simulated && !state_folder.isEmpty() && n < simulated->count(); ++n) {
        if (!SaveSimState(simulated->at(n).adapter(), SimStateFolder(n), &error)) {
            console.error(error);
            code = code == ExitDone ? ExitBadInput : code;
        }
    }
    // Once the job's signal has returned: the job may still be inside it.
    QMetaObject::invokeMethod(
        this, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}
