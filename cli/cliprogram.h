#pragma once
// The program behind main(): reads the command line, picks the adapter (or the simulated one),
// runs the command's job on it and ends with its exit code. Ctrl-C reaches it through a socket
// pair written by the signal handler, so the job is stopped from the event loop.

#include "cli/clioptions.h"
#include "cli/console.h"

#include "session/adaptersession.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <vector>

class AdapterJob;
class AdapterList;
class BusCommand;
class HidBackend;
class SimBus;
class QSocketNotifier;

// The job object for a command that runs on a bus, or nothing for "list".
std::unique_ptr<BusCommand> MakeBusCommand(const CliArguments &args, Console &console);

class CliProgram : public QObject
{
    Q_OBJECT
public:
    explicit CliProgram(QObject *parent = nullptr);
    ~CliProgram() override;

    // Starts what the arguments ask for; returns an exit code when there is nothing to run (help,
    // bad arguments, no adapter), else -1 and the application is quit with the code later.
    int start(const QStringList &arguments);

private:
    void interrupted();
    void done(int code);

    Console console;
    std::unique_ptr<HidBackend> backend;
    // The simulated chips of adapter `index` (from 0) are kept in the state folder itself for a
    // lone adapter, in its subfolder "1", "2", ... for several.
    QString SimStateFolder(int index) const;

    SimBus *simulated = nullptr; // the backend, when it is the simulated bus
    QString state_folder;        // where the simulated chips are kept between calls
    // One job on one adapter, with its own console and clock.
    struct Seat {
        Console console;
        std::unique_ptr<AdapterJob> job;
        QElapsedTimer clock;
        bool over = false;
    };
    // Starts a job on each adapter: with `gang`, each console names its adapter and a result line
    // per adapter follows its job.
    int startJobs(const CliArguments &args, const QList<FoundAdapter> &adapters, bool gang);
    void seatDone(Seat &seat, int code);

    std::unique_ptr<AdapterList> list;
    std::vector<std::unique_ptr<Seat>> seats;
    bool gang = false;
    QSocketNotifier *signal_notifier = nullptr;
};
