#pragma once
// The one object between the program's modules and the opened adapter: it builds and writes
// command reports, routes every input report to the modules whose flag is set, watches for
// replies that do not come, and attributes time-outs and failed writes to the busy module. It
// needs Qt Core only: what the user should read leaves it as a signal, never as a window.

#include "link/linkmodule.h"
#include "link/report.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class HidDevice;
class QTimer;

// The expected reply prefix, two characters read and written whole across threads.
class ReplyPrefix
{
public:
    void set(const QByteArray &prefix);
    QByteArray get() const;
    bool is(const char *prefix) const { return get() == prefix; }

private:
    std::atomic<quint16> code{0};
};

class RcvData : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // monotonic nanoseconds

    explicit RcvData(HidDevice *outreport, QObject *parent = nullptr);
    ~RcvData() override;

    // The module a handle names, with its flag and its signal.
    LinkModule &module(ModuleHandle handle) const { return *linkModules[handle.row()]; }
    // 1 while the module talks to the adapter.
    std::atomic<int> &flag(ModuleHandle handle) const { return module(handle).flag; }
    // Every module, in table order.
    const std::vector<LinkModule *> &modules() const { return linkModules; }

    ReplyPrefix command_type;
    // The target supply last set with the supply dialog on this connection ("1.8"), or empty.
    QByteArray supply_voltage;
    // Moment the reply watch was armed (Clock units), or -1 while it is disarmed.
    std::atomic<qint64> old_time{-1};

    // The reply watch's deadline: a single-shot timer, running only while a reply is awaited.
    QTimer *over_time1 = nullptr;
    QTimer *over_time = nullptr; // long-exchange timer, started by modules

    void init_states();

    // Builds the command report and stores its expected reply prefix. Returns an empty
    // report (which SendData refuses) when the line and data exceed 64 bytes.
    QByteArray GetSend(const QByteArray &line, const QByteArray &data = {});
    QByteArray GetSend(const QString &line, const QByteArray &data = {}) { return GetSend(line.toLatin1(), data); }
    void SendData(const QByteArray &report);

    // Called for every input report, on the HID reader thread or (a scripted device) on the
    // link's own thread. Routes the report to the modules whose flag is set; they hear it on the
    // link's thread, at once when it came on that thread, else with the next delivery.
    void SampleHandler(const QByteArray &report);

    // Reports that came on the reader thread reach their modules in deliveries, each one queued
    // call that carries every report routed since the last, in order of arrival. While nothing
    // but stream data arrives, a delivery waits up to this long after the previous one.
    static constexpr int HoldInterval = 20; // ms
    // Hands every routed report to its module now (before a time-out, so that it follows them).
    void DeliverPending();

    bool HasOpenModule();
    // A setting module (supply voltage, PWM, generator) waits for its "!M": the muted modules
    // hear nothing meanwhile.
    bool SettingBusy() const;
    // How much a message of the link matters; the window picks the box's icon from it.
    enum Severity { Information, Warning };
    Q_ENUM(Severity)
    // What a message of the link tells, for callers that act on it rather than show it.
    enum NoticeKind {
        Message,     // a module's own text for the user
        TimeOut,     // the reply awaited did not come within the reply watch
        WriteFailed, // the device could not be written
        Refused,     // the adapter answered with an error keyword
        Busy,        // another module holds the adapter
    };
    Q_ENUM(NoticeKind)
    // Reports a message for the user: time-outs, failed writes, refusals and the modules' own
    // texts all leave the link through `notice`; the link shows nothing itself.
    void MessageBoxShow(const QString &text, Severity severity, NoticeKind kind = Message);

    // The output report the link writes to; none once the device has been closed.
    void setOutreport(HidDevice *report) { outreport = report; }

    // Ends the watch for good (before the close commands of a closing connection, which raise no
    // time-outs): the deadline timer stops and later writes no longer start it.
    void StopReplyWatch();
    // Disarms the watch when it is still the one armed at `armed` (the moment a module read from
    // old_time right after its own write); a later write's watch is left alone.
    void ReleaseReplyWatch(qint64 armed);

    // Tests replace the clock to put the reply watch at exact moments.
    void setClock(Clock clock);

public slots:
    void OverTime1();
    void OverTime();

signals:
    void notice(const QString &text, RcvData::Severity severity, RcvData::NoticeKind kind);

private:
    void AttributeTimeOut();
    void FailedWrite(const QString &error);

    void StartDeadline(qint64 armed);
    // Whether the report just routed needs a queued delivery: none is on its way, and the hold
    // timer does not take it (it takes stream data only). Called with the lock held.
    bool NeedsDelivery(bool held);

    struct Routed {
        LinkModule *module;
        Report report;
    };
    std::mutex delivery_mutex;    // guards the four members below
    std::vector<Routed> pending;  // routed, not yet delivered, in order of arrival
    bool pending_held = true;     // every pending report is stream data
    bool delivery_posted = false; // a queued delivery is on its way
    bool holding = false;         // the hold timer runs and will deliver stream data
    QTimer *hold_timer = nullptr;

    std::vector<LinkModule *> linkModules; // in table order, children of the link
    HidDevice *outreport;
    Clock clock;
    bool watching = true;
};

// The error message a report carries, or the empty text. A data report ("?D") is searched only in
// its command line: its data bytes (samples, flash contents, bus traffic) may spell a keyword.
QString ReplyError(const Report &report);
