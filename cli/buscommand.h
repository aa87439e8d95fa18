#pragma once
// A job on the adapter, as the adapter job runs it. Most run on one of the adapter's buses: they
// name the bus with the lines that open and close it and the programmer module that takes the
// bus's replies meanwhile; the adapter job opens the bus, hands it over, starts the job and closes
// the bus once the job has ended. A job without a bus (the supply, the firmware check) is started
// on the link as soon as the adapter's version is known.

#include "cli/clioptions.h"
#include "cli/progressline.h"
#include "link/linkmodule.h"
#include "link/report.h"

#include <QByteArray>

#include <QObject>

class AdapterSession;
class Console;
class RcvData;

class BusCommand : public QObject
{
    Q_OBJECT
public:
    BusCommand(const CliArguments &args, Console &console, QObject *parent = nullptr)
        : QObject(parent), args(args), console(console)
    {
    }

    // Whether the job runs on an adapter that runs only its loader (the firmware update).
    virtual bool takesLoader() const { return false; }
    // The session that holds the job's adapter, before the adapter is opened: a job that restarts
    // the adapter (the firmware update) opens it again through it.
    virtual void attach(AdapterSession & /*session*/) {}
    // False for a job that opens no bus: the four below are then never asked.
    virtual bool needsBus() const { return true; }
    virtual ModuleHandle bus() const { return ModuleHandle{"main"}; }
    virtual ModuleHandle programmer() const { return ModuleHandle{"main"}; }
    virtual QByteArray openLine() const { return {}; }
    virtual QByteArray closeLine() const { return {}; }
    // The adapter's type (1 or 2) and its version reply, once known, before anything is opened.
    virtual void setAdapter(int /*device_type*/, const QByteArray & /*version*/) {}

    // Checks the arguments and reads the files the job needs, before the adapter is opened:
    // ExitDone, or the exit code with `error` set.
    virtual int prepare(QString *error) = 0;
    // Starts the job on the link once the programmer module holds the open bus.
    virtual void start(RcvData *link) = 0;
    // Ctrl-C: stops the job as the window's stop button does; ended() follows once the adapter
    // and the chip are back in a known state.
    virtual void interrupt() = 0;
    // The adapter is gone or silent: the job ends where it is and sends nothing more.
    virtual void abandon() = 0;
    // Where the job stands, for the progress line.
    virtual ProgressState progress() const = 0;
    // The bytes the job covers on the chip (written, verified or erased), for the rate of a
    // result line; 0 for a job that moves none.
    virtual qint64 bytes() const { return 0; }

public slots:
    // Every report of the programmer module, and its time-out event.
    virtual void DealData(const Report &report) = 0;

signals:
    // The job is over: its exit code and, for a failure, what to tell.
    void ended(int code, const QString &text);

protected:
    CliArguments args;
    Console &console;
};

// The first address at which `actual` differs from `expected` (-1 when they are equal) and how
// many bytes differ; bytes missing from `actual` count as differing.
struct Mismatch {
    qint64 first = -1;
    qint64 count = 0;
};
Mismatch Compare(const QByteArray &expected, const QByteArray &actual);

// Reads a whole file; false with `error` naming it when it cannot be read.
bool ReadWholeFile(const QString &path, QByteArray *bytes, QString *error);
// Writes a whole file under a temporary name that is then renamed; false with `error` naming it.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error);
