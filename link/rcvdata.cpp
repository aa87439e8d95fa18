/*
 * Sits between the modules and the adapter. GetSend stores the expected reply prefix; SendData
 * writes the report and arms the one-second reply watch; SampleHandler routes each input report to
 * the flagged modules and disarms the watch on a matching reply; OverTime1 attributes a reply that
 * never came. Reports from the reader thread wait in `pending` under delivery_mutex until
 * DeliverPending hands them out on the link's thread, through one queued call or the hold timer.
 * old_time is -1 while disarmed and is swapped atomically, so the reader thread and the deadline
 * never both act on one watch.
 */
#include "link/rcvdata.h"

#include "link/hid/hidbackend.h"
#include "link/protocol.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

constexpr qint64 ReplyWatchLimit = 1000000000; // 1 s in nanoseconds
constexpr qint64 NanosecondsPerMs = 1000000;

// The rows in time-out order.
const std::vector<int> &timeOutOwners()
{
    // The order is built once, on first use, from the constant table.
    static const std::vector<int> owners = TimeOutOrder(moduleRows, ModuleCount);
    return owners;
}

qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void ReplyPrefix::set(const QByteArray &prefix)
{
    const quint16 first = prefix.size() > 0 ? quint8(prefix[0]) : 0;
    const quint16 second = prefix.size() > 1 ? quint8(prefix[1]) : 0;
    // Both characters go into one 16-bit atomic, so a reader never sees half an update. A missing
    // character is stored as 0, and get drops zero bytes, so a one-character prefix comes back as
    // it went in.
    code.store(quint16(first << 8 | second));
}

QByteArray ReplyPrefix::get() const
{
    const quint16 c = code.load();
    QByteArray prefix;
    if (c >> 8)
        prefix.append(char(c >> 8));
    if (c & 0xFF)
        prefix.append(char(c & 0xFF));
    return prefix;
}

RcvData::RcvData(HidDevice *outreport, QObject *parent)
    : QObject(parent), outreport(outreport), clock(steadyNanoseconds)
{
    // The registration lets Report travel through queued signal connections across threads.
    qRegisterMetaType<Report>();
    // There is one LinkModule per row, in table order, so linkModules[row] matches
    // ModuleHandle::row().
    for (const ModuleRow &row : moduleRows)
        linkModules.push_back(new LinkModule(row, this));
    over_time1 = new QTimer(this);
    over_time1->setSingleShot(true);
    over_time1->setTimerType(Qt::PreciseTimer);
    connect(over_time1, &QTimer::timeout, this, &RcvData::OverTime1);
    over_time = new QTimer(this);
    connect(over_time, &QTimer::timeout, this, &RcvData::OverTime);
    hold_timer = new QTimer(this);
    hold_timer->setSingleShot(true);
    hold_timer->setInterval(HoldInterval);
    connect(hold_timer, &QTimer::timeout, this, &RcvData::DeliverPending);
}

RcvData::~RcvData() = default;

void RcvData::setClock(Clock c)
{
    clock = std::move(c);
}

void RcvData::StopReplyWatch()
{
    watching = false;
    over_time1->stop();
}

void RcvData::ReleaseReplyWatch(qint64 armed)
{
    // The exchange succeeds only while old_time still holds `armed`; a later write has stored a
    // newer moment, and that watch stays armed.
    old_time.compare_exchange_strong(armed, -1);
}

void RcvData::StartDeadline(qint64 armed)
{
    if (!watching)
        return;
    // The first whole millisecond strictly after the limit; a reply that disarms the watch
    // meanwhile leaves one harmless wake-up at the deadline.
    const qint64 remaining = armed + ReplyWatchLimit - clock();
    // Armed 300 ms ago leaves 700000000 ns, which gives a 701 ms timer; a deadline already past
    // gives 1 ms.
    over_time1->start(int(std::max<qint64>(remaining, 0) / NanosecondsPerMs + 1));
}

void RcvData::init_states()
{
    for (LinkModule *module : linkModules)
        module->flag.store(0);
}

QByteArray RcvData::GetSend(const QByteArray &line, const QByteArray &data)
{
    const QByteArray report = protocol::CommandReport(line, data);
    // The prefix is stored only when a report was built, so a refused command leaves the previous
    // expectation in place.
    if (!report.isEmpty())
        command_type.set(protocol::ExpectedPrefix(line));
    return report;
}

void RcvData::SendData(const QByteArray &report)
{
    // The watch is armed before the write, so a reply racing back finds it armed. "?R" reads do
    // not arm it.
    if (report.mid(1, 2) != "?R") {
        const qint64 armed = clock();
        old_time.store(armed);
        StartDeadline(armed);
    }
    QString error;
    // An empty report from GetSend fails this check and goes through FailedWrite, like a device
    // error.
    if (report.size() != protocol::ReportSize)
        error = QStringLiteral("命令和数据超过64字节,未发送");
    else if (!outreport)
        error = QStringLiteral("设备未打开");
    else
        error = outreport->send(report);
    if (!error.isEmpty())
        FailedWrite(error);
}

void RcvData::SampleHandler(const QByteArray &bytes)
{
    const Report report(bytes);
    if (bytes.size() >= 3) {
        const QByteArray expected = command_type.get();
        if (expected != "!R" && expected.size() == 2 && bytes[1] == expected[0] && bytes[2] == expected[1])
            old_time.store(-1);
    }
    const bool setting = SettingBusy();
    const bool isSettingReply = bytes.size() >= 3 && bytes[1] == '!' && bytes[2] == 'M';
    // A scripted device calls on the link's thread, and its report is delivered right away, with
    // no queued call.
    const bool onLinkThread = QThread::currentThread() == thread();
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(delivery_mutex);
        const size_t before = pending.size();
        // Stream data may wait for the hold timer; anything else is delivered at once.
        bool held = bytes.size() >= 3 && bytes[1] == '?' && bytes[2] == 'D';
        for (LinkModule *module : linkModules) {
            if (!module->flag.load())
                continue;
            const Routing routing = module->row.routing;
            if (setting && (routing == Routing::Muted || (routing == Routing::Filtered && isSettingReply)))
                continue;
            pending.push_back({module, report});
            // A "?D" report counts as held only when every module it went to is a stream module.
            held = held && module->row.stream;
        }
        if (pending.size() > before) {
            // This flag covers everything pending, so one non-stream report sends the whole batch
            // by queued call.
            pending_held = pending_held && held;
            post = !onLinkThread && NeedsDelivery(held);
        }
    }
    if (onLinkThread)
        DeliverPending();
    else if (post)
        QMetaObject::invokeMethod(
            this,
            [this] {
                {
                    std::lock_guard<std::mutex> lock(delivery_mutex);
                    // The flag is cleared before delivering, so a report routed during delivery
                    // posts a fresh call instead of waiting unseen.
                    delivery_posted = false;
                }
                DeliverPending();
            },
            Qt::QueuedConnection);
}

bool RcvData::NeedsDelivery(bool held)
{
    // A running hold timer takes stream-only reports, and a call already posted carries everything
    // added since it was posted.
    if (delivery_posted || (holding && held))
        return false;
    delivery_posted = true;
    return true;
}

void RcvData::DeliverPending()
{
    std::vector<Routed> batch;
    {
        std::lock_guard<std::mutex> lock(delivery_mutex);
        // The batch is taken under the lock but emitted outside it, so a slot that leads back into
        // SampleHandler on this thread does not lock the mutex twice.
        batch.swap(pending);
        // A delivery of stream data alone opens a hold: the stream's next reports wait for the
        // hold timer, one wake-up an interval however many reports come.
        holding = !batch.empty() && pending_held;
        // An empty pending list counts as stream only; the first non-stream report clears the
        // flag.
        pending_held = true;
    }
    // A stream-only batch keeps the timer running, starting it if idle. Any other batch stops it,
    // and delivery goes back to queued calls.
    if (!holding)
        hold_timer->stop();
    else if (!hold_timer->isActive())
        hold_timer->start();
    for (const Routed &routed : batch)
        emit routed.module->received(routed.report);
}

void RcvData::OverTime1()
{
    qint64 armed = old_time.load();
    if (armed < 0)
        return;
    // The limit is inclusive: exactly one second after arming is not yet a time-out.
    if (clock() - armed <= ReplyWatchLimit) {
        StartDeadline(armed); // woken early, or re-armed by a later write
        return;
    }
    // The reader thread may disarm the watch at the same moment; only one of us wins. What came
    // before the deadline is heard before the time-out.
    if (old_time.compare_exchange_strong(armed, -1)) {
        DeliverPending();
        AttributeTimeOut();
    }
}

void RcvData::OverTime()
{
    over_time->stop();
    AttributeTimeOut();
}

void RcvData::AttributeTimeOut()
{
    // The first flagged module in time-out order owns the time-out, so at most one module hears it
    // per deadline.
    for (int owner : timeOutOwners()) {
        LinkModule *module = linkModules[owner];
        if (!module->flag.load())
            continue;
        // While its dropped-when prefix (for example "!C") is expected, the owner gets nothing and
        // no later module is tried.
        if (module->row.dropped_when && command_type.is(module->row.dropped_when))
            return;
        emit module->received(Report::overTime());
        if (module->row.time_out_message)
            MessageBoxShow(QString::fromUtf8(module->row.time_out_message), Information, TimeOut);
        return;
    }
}

void RcvData::FailedWrite(const QString &error)
{
    for (int owner : timeOutOwners()) {
        LinkModule *module = linkModules[owner];
        // A failed write skips the dropped-when check, and the warning is shown even when no
        // module is flagged.
        if (module->flag.load()) {
            emit module->received(Report::overTime());
            break;
        }
    }
    MessageBoxShow(error, Warning, WriteFailed);
}

QString ReplyError(const Report &report)
{
    const QByteArray text = report.textBytes();
    if (report.startsWith("?D")) {
        // Only the text up to the first CRLF is searched, or the whole text when it has none.
        const int lineEnd = text.indexOf("\r\n");
        return CheckCommand(lineEnd < 0 ? text : text.left(lineEnd));
    }
    return CheckCommand(text);
}

bool RcvData::SettingBusy() const
{
    for (LinkModule *module : linkModules) {
        if (module->row.setting && module->flag.load())
            return true;
    }
    return false;
}

bool RcvData::HasOpenModule()
{
    for (LinkModule *module : linkModules) {
        // The first flagged exclusive module in table order shows its message, and the false
        // result tells the caller the adapter is held.
        if (module->row.exclusive_message && module->flag.load()) {
            MessageBoxShow(QString::fromUtf8(module->row.exclusive_message), Information, Busy);
            return false;
        }
    }
    return true;
}

void RcvData::MessageBoxShow(const QString &text, Severity severity, NoticeKind kind)
{
    emit notice(text, severity, kind);
}
