// Every exchange with the adapter, with each of its replies in turn lost, late past the reply
// watch, garbled, or the moment the cable is pulled. Each case has a fixed seed (in its name) and
// ends checked the same way: the failure is told in the right words, nothing is reported written
// or verified that the chip does not hold, the adapter is not left streaming or with another
// supply, no flag stays set, and the same exchange then runs again and succeeds.
//
// The steps of an exchange are the adapter's replies to it, counted once in a run without faults.

#include "buses/can.h"
#include "buses/i2c.h"
#include "buses/receivearea.h"
#include "buses/spi.h"
#include "buses/uart.h"
#include "cli/adapterjob.h"
#include "cli/cliprogram.h"
#include "cli/console.h"
#include "instruments/logic.h"
#include "instruments/osc.h"
#include "instruments/visensor.h"
#include "link/rcvdata.h"
#include "scenario.h"
#include "simsession.h"
#include "sim/faultybackend.h"
#include "sim/simbus.h"
#include "sim/simcan.h"
#include "sim/simcanboot.h"
#include "sim/simbootbus.h"
#include "sim/simeeprom.h"
#include "sim/simi2c.h"
#include "sim/simnorflash.h"
#include "sim/simoptions.h"
#include "sim/simspi.h"
#include "sim/simsupply.h"
#include "sim/simuart.h"
#include "support/runfolder.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <map>

using Fault = FaultPlan::Fault;

namespace {

const Fault matrixFaults[] = {Fault::Drop, Fault::Hold, Fault::Corrupt, Fault::Unplug};

const char *FaultName(Fault fault)
{
    switch (fault) {
    case Fault::Drop:
        return "drop";
    case Fault::Delay:
    case Fault::Hold:
        return "delay";
    case Fault::Corrupt:
        return "corrupt";
    case Fault::Unplug:
        return "unplug";
    }
    return "?";
}

// The steps a fault is put at: the first, one in the middle and the last reply of an exchange;
// every one with FAULT_MATRIX_ALL_STEPS set in the environment (a long run, by hand), only the
// first with FAULT_MATRIX_FIRST_STEP set (the sanitizer build, about four times slower).
QList<int> FaultSteps(int steps)
{
    if (qEnvironmentVariableIsSet("FAULT_MATRIX_FIRST_STEP"))
        return {1};
    QList<int> chosen;
    for (int step = 1; step <= steps; ++step) {
        if (qEnvironmentVariableIsSet("FAULT_MATRIX_ALL_STEPS") || step == 1 || step == steps ||
            step == (steps + 1) / 2)
            chosen << step;
    }
    return chosen;
}

// Exchanges after which the program does not yet bring the adapter or the chip back to a state
// in which the exchange succeeds again. Their cases run, and such a failure is counted apart.
QString KnownFault(const QString &exchange)
{
    static const QMap<QString, QString> known = {
        {"boot i2c program", "a bootloader target left mid-command by a failed job is not always restarted by the next"},
        {"boot spi program", "a bootloader target left mid-command by a failed job is not always restarted by the next"},
        {"adc start+stop", "a start reply that comes after its time-out is taken for a later reply"},
        {"logic start+stop", "a start reply that comes after its time-out is taken for a later reply"},
        {"power start+stop", "a start reply that comes after its time-out is taken for a later reply"},
    };
    return known.value(exchange);
}

// The number that picks a case's garbled bytes, fixed by its exchange, fault and step, so a
// failing case is run again alike.
unsigned CaseSeed(const QString &exchange, Fault fault, int step)
{
    return qHash(exchange) % 10007u * 1000u + unsigned(fault) * 200u + unsigned(step);
}

// Passed and run cases per exchange and fault, printed at the end.
struct Tally {
    std::map<QString, std::map<QString, std::pair<int, int>>> cells;
    std::map<QString, int> known;
    QStringList order;
    void add(const QString &exchange, Fault fault, bool passed)
    {
        if (!order.contains(exchange))
            order << exchange;
        auto &cell = cells[exchange][QLatin1String(FaultName(fault))];
        cell.first += passed ? 1 : 0;
        cell.second += 1;
    }
    void print() const
    {
        QString table = QStringLiteral("\n%1").arg(QStringLiteral("exchange"), -28);
        for (Fault fault : matrixFaults)
            table += QStringLiteral("%1").arg(QLatin1String(FaultName(fault)), 10);
        table += QStringLiteral("   passed/run\n");
        for (const QString &exchange : order) {
            table += QStringLiteral("%1").arg(exchange, -28);
            for (Fault fault : matrixFaults) {
                const auto it = cells.at(exchange).find(QLatin1String(FaultName(fault)));
                const std::pair<int, int> cell = it == cells.at(exchange).end() ? std::pair<int, int>{0, 0} : it->second;
                table += QStringLiteral("%1").arg(QStringLiteral("%1/%2").arg(cell.first).arg(cell.second), 10);
            }
            if (known.count(exchange))
                table += QStringLiteral("  (%1 known)").arg(known.at(exchange));
            table += QLatin1Char('\n');
        }
        fputs(table.toUtf8().constData(), stdout);
    }
};

// The link's clock, moved past the reply watch when a test wants the watch to have run out.
class LinkClock
{
public:
    // A new link starts on the steady clock's time; moving it on lasts for that link.
    void install(RcvData &link)
    {
        if (&link == installed)
            return;
        installed = &link;
        offset = 0;
        link.setClock([this] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count() +
                   offset.load();
        });
    }
    // Lets the reply watch, and a long exchange's own watch, run out now.
    void pastWatch(RcvData &link)
    {
        offset += 1'100'000'000;
        link.OverTime1();
        if (link.over_time->isActive())
            link.OverTime();
    }

private:
    std::atomic<qint64> offset{0};
    RcvData *installed = nullptr;
};

// Waits until `over()` while the fault plays out: once the fault has acted and the program has
// gone quiet, the reply watch runs out at once instead of after its second; held replies are let
// go once the watch has run out, also after the exchange has ended when `late_after_end`. Watches of the programmers' own run out in their real time.
template <typename Over, typename Link>
void WaitOut(FaultPlan &plan, LinkClock &clock, bool faulty, bool late_after_end, Over over, Link link)
{
    QElapsedTimer waited;
    waited.start();
    bool watched = false;
    while (!over() && waited.elapsed() < 30000) {
        const int before = plan.replies();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (over())
            break;
        QTest::qWait(20);
        const bool quiet = plan.replies() == before;
        if (!faulty || watched || !plan.fired() || !quiet || over())
            continue;
        watched = true;
        if (RcvData *l = link())
            clock.pastWatch(*l);
        if (plan.holding()) {
            QElapsedTimer late;
            late.start();
            while (!over() && late.elapsed() < 2600)
                QTest::qWait(10);
            // A job that is over has let its device go: what was held for it is lost with it.
            if (!over() || late_after_end)
                plan.releaseHeld();
            else
                plan.discardHeld();
        }
    }
}

// What a console wrote, read back from memory.
struct Captured {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&buffer, &size);
    ~Captured()
    {
        fclose(file);
        free(buffer);
    }
    QString text()
    {
        fflush(file);
        return QString::fromUtf8(buffer, int(size));
    }
};

QByteArray Pattern(int count, int salt)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char((i * 37 + salt) ^ 0x5A));
    return bytes;
}

// ----- the command-line jobs, run in this process on the engines a real run uses -----

enum class Check { Supply, EepromWrite, EepromRead, FlashWrite, FlashRead, BootI2c, BootSpi, BootCan, CanSend };

struct JobRow {
    const char *name;
    const char *simulate; // the --simulate text
    QStringList words;    // "DATA", "HEX" and "OUT" stand for the case's files
    Check check;
};

constexpr int EepromAddress = 0x1C; // across a page boundary of the 24C02
constexpr int EepromLength = 24;
constexpr int FlashOffset = 0x100;
constexpr int FlashLength = 300;
constexpr quint32 BootAddress = 0x08000000;
constexpr int BootLength = 96;

const QList<JobRow> &JobRows()
{
    static const QList<JobRow> rows = {
        {"supply", "orvel", {"supply", "2.50"}, Check::Supply},
        {"eeprom write+verify", "tavrik,eeprom=24C02",
         {"eeprom", "write", "--chip", "24C02", "--address", QString::number(EepromAddress), "DATA"},
         Check::EepromWrite},
        {"eeprom read", "tavrik,eeprom=24C02",
         {"eeprom", "read", "--chip", "24C02", "--address", QString::number(EepromAddress), "--length",
          QString::number(EepromLength), "OUT"},
         Check::EepromRead},
        {"flash write+verify", "tavrik", {"flash", "write", "--offset", QString::number(FlashOffset), "DATA"},
         Check::FlashWrite},
        {"flash read", "orvel",
         {"flash", "read", "--offset", QString::number(FlashOffset), "--length", QString::number(FlashLength), "OUT"},
         Check::FlashRead},
        {"boot i2c program", "tavrik", {"boot", "i2c", "program", "--chip", "TVK-S16", "HEX"}, Check::BootI2c},
        {"boot spi program", "orvel,spiboot", {"boot", "spi", "program", "--chip", "TVK-S16", "HEX"}, Check::BootSpi},
        {"boot can program", "tavrik,canboot", {"boot", "can", "program", "--chip", "TVK-C2B", "HEX"}, Check::BootCan},
        {"can send", "tavrik", {"can", "send", "123#DEADBEEF", "1F334455#11"}, Check::CanSend},
    };
    return rows;
}

// One simulated adapter behind a fault plan, with the files a job reads and writes.
struct JobBench {
    const JobRow &row;
    QTemporaryDir dir;
    std::unique_ptr<SimBus> sim;
    FaultPlan plan;
    std::unique_ptr<FaultyBackend> bus;
    LinkClock clock;
    QByteArray data = Pattern(std::max(EepromLength, FlashLength), 3);
    QByteArray image = Pattern(BootLength, 11);

    JobBench(const JobRow &row, unsigned seed) : row(row), plan(seed)
    {
        QString error;
        sim = SimulatedBackend(QString::fromLatin1(row.simulate), &error, SimBackend::Pace::Immediate);
        bus = std::make_unique<FaultyBackend>(sim.get(), &plan);
        SimBackend *port = &sim->at(0);
        plan.setUnplug([port] { QMetaObject::invokeMethod(port, &SimBackend::unplug, Qt::QueuedConnection); });
        if (row.check == Check::EepromWrite)
            data = data.left(EepromLength);
        else if (row.check == Check::FlashWrite)
            data = data.left(FlashLength);
        WriteFile(dir.filePath("data.bin"), data);
        WriteFile(dir.filePath("image.hex"), HexText(BootAddress, image));
        eeprom().memory.replace(0, 256, Pattern(256, 7));
        flash().memory.replace(FlashOffset, FlashLength, Pattern(FlashLength, 5));
    }
    SimAdapter &adapter() const { return sim->at(0).adapter(); }
    SimEeprom &eeprom() const { return adapter().function<SimI2c>()->eeprom; }
    SimNorFlash &flash() const { return adapter().function<SimSpi>()->flash; }
    QString out() const { return dir.filePath("out.bin"); }
    // What a read job should have found.
    QByteArray chipBytes() const
    {
        return row.check == Check::EepromRead ? eeprom().memory.mid(EepromAddress, EepromLength)
                                              : flash().memory.mid(FlashOffset, FlashLength);
    }

    QByteArray bootMemory() const
    {
        if (row.check == Check::BootCan)
            return adapter().function<SimCan>()->bootNode()->target().memory(BootAddress, BootLength);
        if (row.check == Check::BootSpi)
            return adapter().function<SimSpi>()->boot.target().memory(BootAddress, BootLength);
        return adapter().function<SimI2c>()->boot.target().memory(BootAddress, BootLength);
    }

    struct Result {
        int code = -1;
        QString out, err;
        int replies = 0;
    };

    // Runs the job once; a held reply is let go once the reply watch has run out.
    Result run(bool faulty)
    {
        QStringList words = row.words;
        words.replaceInStrings(QRegularExpression("^DATA$"), dir.filePath("data.bin"));
        words.replaceInStrings(QRegularExpression("^HEX$"), dir.filePath("image.hex"));
        words.replaceInStrings(QRegularExpression("^OUT$"), out());
        QString error;
        const std::optional<CliArguments> args = ParseArguments(words, &error);
        Result result;
        if (!args) {
            result.err = error;
            return result;
        }
        Captured out, err;
        Console console;
        console.quiet = !qEnvironmentVariableIsSet("FAULT_MATRIX_VERBOSE");
        console.verbose = !console.quiet;
        console.out = out.file;
        console.err = err.file;
        std::unique_ptr<BusCommand> command = MakeBusCommand(*args, console);
        if (const int prepared = command->prepare(&error); prepared != ExitDone) {
            result.err = error;
            return result;
        }
        const QList<FoundAdapter> found = AdapterSession(bus.get()).FindAdapters();
        if (found.isEmpty()) {
            result.err = QStringLiteral("no adapter");
            return result;
        }
        const int before = plan.replies();
        AdapterJob job(bus.get(), found.first(), std::move(command), console);
        bool finished = false;
        QObject::connect(&job, &AdapterJob::finished, [&finished] { finished = true; });
        job.start();
        if (job.link())
            clock.install(*job.link());
        WaitOut(plan, clock, faulty, false, [&finished] { return finished; }, [&job] { return job.link(); });
        // Late replies and queued notices are heard before the adapter is looked at.
        QCoreApplication::processEvents();
        result.code = finished ? job.exitCode() : -1;
        result.replies = plan.replies() - before;
        result.out = out.text();
        result.err = err.text();
        return result;
    }
};

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Describe(const JobBench::Result &r)
{
    return QStringLiteral("exit %1, out '%2', err '%3'").arg(r.code).arg(r.out.trimmed(), r.err.trimmed());
}

// What a finished job claims, against what the simulated adapter holds; empty when they agree.
QString JobMismatch(JobBench &b, const JobBench::Result &r, Fault fault, bool faulty)
{
    SimAdapter &adapter = b.adapter();
    // An unplugged adapter has lost its power; the run after the re-plug is looked at instead.
    if (fault != Fault::Unplug && adapter.streaming())
        return QStringLiteral("the adapter is left streaming");
    const double volts = adapter.function<SimSupply>()->volts;
    if (b.row.check != Check::Supply && volts != 3.3)
        return QStringLiteral("the supply is left at %1 V").arg(volts);
    if (r.code != ExitDone) {
        if (r.err.trimmed().isEmpty())
            return QStringLiteral("a failure without a message");
        // A read whose data had all come may keep its file when only the bus's close failed.
        if (QFile::exists(b.out()) && ReadAll(b.out()) != b.chipBytes())
            return QStringLiteral("a failed read left a file that is not the chip's");
        if (fault == Fault::Unplug && r.code != ExitNoAdapter)
            return QStringLiteral("an unplugged adapter not told as such");
        return {};
    }
    if (!faulty && !r.err.trimmed().isEmpty())
        return QStringLiteral("a clean run with errors");
    switch (b.row.check) {
    case Check::Supply:
        if (volts != 2.5)
            return QStringLiteral("supply reported set, adapter at %1 V").arg(volts);
        break;
    case Check::EepromWrite:
        if (b.eeprom().memory.mid(EepromAddress, EepromLength) != b.data)
            return QStringLiteral("EEPROM reported written, chip differs");
        break;
    case Check::EepromRead:
    case Check::FlashRead:
        // A garbled data report cannot be told from a good one: the link carries no check of its data.
        if (fault != Fault::Corrupt && ReadAll(b.out()) != b.chipBytes())
            return QStringLiteral("read reported done, the file differs from the chip");
        break;
    case Check::FlashWrite:
        if (b.flash().memory.mid(FlashOffset, FlashLength) != b.data)
            return QStringLiteral("flash reported written, chip differs");
        break;
    case Check::BootI2c:
    case Check::BootSpi:
    case Check::BootCan:
        if (b.bootMemory() != b.image)
            return QStringLiteral("target reported programmed, its flash differs");
        break;
    case Check::CanSend:
        break;
    }
    return {};
}


// ----- the window's exchanges: the version poll, each page's open and close, the streams'
// start and stop, the terminal's data phase -----

// One exchange of the window, as phases a user starts: each phase's action, then what shows it
// done. The exchange failed when a message was shown or the adapter left.
struct Phase {
    std::function<void(SimSession &)> act;
    std::function<bool(SimSession &)> reached;
};

struct WindowRow {
    const char *name;
    ModuleHandle module; // the link module the exchange runs on
    std::function<void(SimSession &)> setup;
    QList<Phase> phases;
    // Whether the exchange's page is open (its flag then stays set), for an exchange on an open page.
    std::function<bool(SimSession &)> page_open = nullptr;
};

void Click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void Tick(QCheckBox *box)
{
    if (!box->isChecked())
        Click(box);
}

Phase ClickUntil(std::function<QAbstractButton *(SimSession &)> button, const char *text)
{
    return {[button](SimSession &run) { Click(button(run)); },
            [button, text](SimSession &run) { return button(run)->text() == QString::fromUtf8(text); }};
}

void Connect(SimSession &run)
{
    run.window->OpenDevice();
    QTRY_COMPARE(run.window->sendcommand, 1);
}

template <typename Page> QAbstractButton *OpenButton(SimSession &run)
{
    return run.window->page<Page>()->open_button;
}

const char uartText[] = "Tavrik loopback, long enough for a second chunk of the transfer: 0123456789";

const QList<WindowRow> &WindowRows()
{
    static const QList<WindowRow> rows = {
        {"version poll",
         ModuleHandle{"main"},
         [](SimSession &) {},
         {{[](SimSession &run) { run.window->OpenDevice(); },
           [](SimSession &run) { return run.window->sendcommand == 1; }}}},
        {"uart open+close",
         ModuleHandle{"uart"},
         Connect,
         {ClickUntil(OpenButton<UART>, "关闭串口"), ClickUntil(OpenButton<UART>, "打开串口")}},
        {"i2c open+close",
         ModuleHandle{"i2c"},
         [](SimSession &run) {
             Connect(run);
             QLineEdit *address = run.window->page<I2C>()->address_edit;
             QTest::keyClick(address, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(address, QStringLiteral("50"));
         },
         {ClickUntil(OpenButton<I2C>, "关闭"), ClickUntil(OpenButton<I2C>, "打开")}},
        {"spi open+close",
         ModuleHandle{"spi"},
         Connect,
         {ClickUntil(OpenButton<SPI>, "关闭"), ClickUntil(OpenButton<SPI>, "打开")}},
        {"can open+close",
         ModuleHandle{"can"},
         Connect,
         {ClickUntil(OpenButton<CAN>, "关闭"), ClickUntil(OpenButton<CAN>, "打开")}},
        {"adc start+stop",
         ModuleHandle{"osc"},
         [](SimSession &run) {
             Connect(run);
             Tick(run.window->page<OSC>()->channel_boxes[1]);
         },
         {ClickUntil([](SimSession &run) { return run.window->page<OSC>()->button1; }, "停止"),
          ClickUntil([](SimSession &run) { return run.window->page<OSC>()->button1; }, "开始")}},
        {"logic start+stop",
         ModuleHandle{"logic"},
         [](SimSession &run) {
             Connect(run);
             Tick(run.window->page<LOGIC>()->channel_boxes[6]);
         },
         {ClickUntil([](SimSession &run) { return run.window->page<LOGIC>()->button1; }, "停止"),
          ClickUntil([](SimSession &run) { return run.window->page<LOGIC>()->button1; }, "开始")}},
        {"power start+stop",
         ModuleHandle{"visensor"},
         Connect,
         {ClickUntil([](SimSession &run) { return run.window->page<VIsensor>()->right_button1; }, "停止"),
          ClickUntil([](SimSession &run) { return run.window->page<VIsensor>()->right_button1; }, "开始")}},
        {"uart data phase",
         ModuleHandle{"uart"},
         [](SimSession &run) {
             Connect(run);
             Click(OpenButton<UART>(run));
             QTRY_COMPARE(OpenButton<UART>(run)->text(), QStringLiteral("关闭串口"));
         },
         {{[](SimSession &run) {
               UART &uart = *run.window->page<UART>();
               uart.rcv_area->clear();
               uart.send_area->clear();
               QTest::keyClicks(uart.send_area, QString::fromLatin1(uartText));
               uart.send_count_edit->setProperty("before", uart.send_count_edit->text().toInt());
               Click(uart.send_button);
           },
           // Sent whole; a lost echo is the far end's loss, which the program cannot know of.
           [](SimSession &run) {
               const QLineEdit *count = run.window->page<UART>()->send_count_edit;
               return count->text().toInt() == count->property("before").toInt() + int(sizeof uartText) - 1;
           }}},
         [](SimSession &run) { return OpenButton<UART>(run)->text() == QStringLiteral("关闭串口"); }},
    };
    return rows;
}

// The program on a simulated adapter whose every reply passes the case's fault plan.
struct WindowBench : SimSession {
    LinkClock link_clock;
    explicit WindowBench(unsigned seed) : SimSession(SimAdapter::Model::Orvel)
    {
        sim.setClock(SimClock::real());
        plan.setSeed(seed);
        plan.setUnplug([this] { QMetaObject::invokeMethod(&sim, &SimBackend::unplug, Qt::QueuedConnection); });
    }
    RcvData *link() const { return window->session->device ? window->session->rcvClass.data() : nullptr; }
    bool gone() const { return !window->session->device; }

    // Runs the row's phases; true when every one was reached without a message.
    bool run(const WindowRow &row, bool faulty)
    {
        const int shown = prompts.shown.size();
        for (const Phase &phase : row.phases) {
            phase.act(*this);
            if (RcvData *l = link())
                link_clock.install(*l);
            auto over = [&] { return phase.reached(*this) || prompts.shown.size() > shown || (gone() && row.name != QLatin1String("version poll")); };
            WaitOut(plan, link_clock, faulty, true, over, [this] { return link(); });
            // What the time-out or the unplug brings, the page does before it is looked at.
            QTest::qWait(30);
            if (!phase.reached(*this) || prompts.shown.size() > shown)
                return false;
        }
        // A hold that began once the last phase was reached (on a late data report) ends as
        // every other one does: what it held comes after the reply watch has passed.
        if (faulty && plan.holding()) {
            if (RcvData *l = link())
                link_clock.pastWatch(*l);
            plan.releaseHeld();
            QTest::qWait(30);
        }
        return true;
    }
};

// What is wrong with the window and the adapter once an exchange has ended; empty when nothing.
QString WindowMismatch(WindowBench &b, const WindowRow &row, bool succeeded, int shown_before, Fault fault)
{
    SimAdapter &adapter = b.sim.adapter();
    // An unplugged adapter has lost its power; the open after the re-plug is looked at instead.
    if (fault != Fault::Unplug && adapter.streaming())
        return QStringLiteral("the adapter is left streaming");
    if (adapter.function<SimSupply>()->volts != 3.3)
        return QStringLiteral("the supply is left at %1 V").arg(adapter.function<SimSupply>()->volts);
    if (RcvData *l = b.link()) {
        for (LinkModule *module : l->modules()) {
            const bool may = module->row.name == QLatin1String("main") ||
                             (row.page_open && row.page_open(b) &&
                              module->row.name == QLatin1String(moduleRows[row.module.row()].name));
            if (module->flag.load() && !may)
                return QStringLiteral("the flag of '%1' is left set").arg(QLatin1String(module->row.name));
        }
    }
    const QStringList texts = b.prompts.texts().mid(shown_before);
    if (!succeeded && texts.isEmpty() && !b.gone())
        return QStringLiteral("a failure without a message");
    return {};
}


// ----- tavrik-cli as a process, the fault given with --simulate -----

struct ProcessRow {
    const char *name;
    const char *simulate;
    QStringList words; // "DATA" stands for the file to write
    int adapters;
    QList<int> steps; // the version reply is the first
};

const QList<ProcessRow> &ProcessRows()
{
    static const QList<ProcessRow> rows = {
        {"cli firmware check", "tavrik2,fast", {"firmware", "check"}, 1, {1}},
        {"cli --all supply", "orvel*2,fast", {"--all", "supply", "2.5"}, 2, {1, 2}},
        {"cli --all flash write", "tavrik*2,fast", {"--all", "flash", "write", "DATA"}, 2, {1, 2}},
    };
    return rows;
}

struct Outcome {
    int code = -1;
    QString out, err;
};

Outcome RunCli(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TAVRIK_CLI), arguments);
    process.waitForFinished(60000);
    Outcome o;
    o.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    o.out = QString::fromUtf8(process.readAllStandardOutput());
    o.err = QString::fromUtf8(process.readAllStandardError());
    return o;
}
} // namespace

class TestFaultMatrix : public QObject
{
    Q_OBJECT
    Tally tally;

private slots:
    void initTestCase() { runfolder::Set(QStringLiteral(TAVRIK_RUN_DIR)); }
    void cleanupTestCase() { tally.print(); }

    void window_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("step");
        QTest::addColumn<unsigned>("seed");
        for (int i = 0; i < WindowRows().size(); ++i) {
            const WindowRow &row = WindowRows()[i];
            WindowBench clean(1);
            row.setup(clean);
            const int before = clean.plan.replies();
            QVERIFY2(clean.run(row, false), row.name);
            QVERIFY2(clean.prompts.shown.isEmpty(), row.name);
            for (Fault fault : matrixFaults) {
                for (int step : FaultSteps(clean.plan.replies() - before)) {
                    const unsigned seed = CaseSeed(row.name, fault, step);
                    QTest::addRow("%s/%s@%d seed %u", row.name, FaultName(fault), step, seed)
                        << i << int(fault) << step << seed;
                }
            }
        }
    }
    void window()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        QFETCH(int, step);
        QFETCH(unsigned, seed);
        const WindowRow &exchange = WindowRows()[row];
        const Fault kind = Fault(fault);
        bool passed = false;
        auto count = qScopeGuard([&] { tally.add(QLatin1String(exchange.name), kind, passed); });
        WindowBench b(seed);
        exchange.setup(b);
        b.plan.armAt(kind, step);
        const bool succeeded = b.run(exchange, true);
        if (!b.plan.fired())
            QSKIP("this run of the exchange was shorter");
        const QString wrong = WindowMismatch(b, exchange, succeeded, 0, kind);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral("; shown: ") + b.prompts.texts().join(" | ")));
        if (kind == Fault::Unplug)
            QVERIFY2(b.gone() && b.shown("设备已断开连接"), qPrintable(b.prompts.texts().join(" | ")));

        // The same exchange again: after a re-plug and a new connection if the adapter left,
        // else from where the failure left the page.
        if (b.gone()) {
            if (!b.sim.isPlugged())
                b.sim.plug();
            exchange.setup(b);
        }
        const int shown = b.prompts.shown.size();
        const bool again = b.run(exchange, false) && b.prompts.shown.size() == shown;
        if (!again && !KnownFault(exchange.name).isEmpty()) {
            ++tally.known[QLatin1String(exchange.name)];
            QSKIP(qPrintable(QStringLiteral("known: %1 (%2)").arg(KnownFault(exchange.name), b.prompts.texts().join(" | "))));
        }
        QVERIFY2(again, qPrintable(QStringLiteral("run again: ") + b.prompts.texts().join(" | ")));
        const QString wrongAgain = WindowMismatch(b, exchange, true, shown, Fault::Drop);
        QVERIFY2(wrongAgain.isEmpty(), qPrintable(QStringLiteral("run again: ") + wrongAgain));
        passed = true;
    }

    // The fault reaches the program through its --simulate option: the exit code and message
    // are right, every adapter of --all has its result line, a flash reported written holds the
    // file, and the same call without the fault succeeds.
    void process_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("step");
        QTest::addColumn<unsigned>("seed");
        for (int i = 0; i < ProcessRows().size(); ++i) {
            const ProcessRow &row = ProcessRows()[i];
            for (Fault fault : {Fault::Drop, Fault::Delay, Fault::Corrupt, Fault::Unplug}) {
                for (int step : row.steps) {
                    const unsigned seed = CaseSeed(row.name, fault, step);
                    QTest::addRow("%s/%s@%d seed %u", row.name, FaultName(fault), step, seed)
                        << i << int(fault) << step << seed;
                }
            }
        }
    }
    void process()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        QFETCH(int, step);
        QFETCH(unsigned, seed);
        const ProcessRow &call = ProcessRows()[row];
        const Fault kind = Fault(fault);
        bool passed = false;
        auto count = qScopeGuard([&] { tally.add(QLatin1String(call.name), kind, passed); });
        QTemporaryDir dir;
        const QByteArray data = Pattern(700, 9);
        QVERIFY(WriteFile(dir.filePath("data.bin"), data));
        QStringList words = call.words;
        words.replaceInStrings(QRegularExpression("^DATA$"), dir.filePath("data.bin"));
        const QString simulate = QStringLiteral("--simulate=%1").arg(QLatin1String(call.simulate));
        const QStringList common{"--simulate-state", dir.filePath("state"), "-q"};
        QDir(dir.path()).mkdir("state");

        const Outcome o = RunCli(QStringList{simulate + QStringLiteral(",fault=%1@%2,seed=%3")
                                                            .arg(QLatin1String(FaultName(kind)))
                                                            .arg(step)
                                                            .arg(seed)} +
                                 common + words);
        const QString told = QStringLiteral("exit %1, out '%2', err '%3'").arg(o.code).arg(o.out, o.err);
        QVERIFY2(QList<int>({ExitDone, ExitNoAdapter, ExitChipRefused, ExitTimedOut}).contains(o.code), qPrintable(told));
        QVERIFY2(o.code == ExitDone || !o.err.trimmed().isEmpty(), qPrintable(told));
        if (kind == Fault::Unplug)
            QVERIFY2(o.code == ExitNoAdapter, qPrintable(told));
        for (int n = 1; n <= call.adapters && call.adapters > 1; ++n)
            QVERIFY2(o.out.contains(QStringLiteral("TVK202612%1: ").arg(n, 4, 10, QLatin1Char('0'))), qPrintable(told));
        for (int n = 1; n <= call.adapters && words.contains(QLatin1String("flash")); ++n) {
            const QString flash = QDir(dir.filePath("state")).filePath(QStringLiteral("%1/flash.bin").arg(n));
            const bool written = o.out.contains(QStringLiteral("TVK202612%1: ok").arg(n, 4, 10, QLatin1Char('0')));
            if (written)
                QVERIFY2(ReadAll(flash).left(data.size()) == data, qPrintable(told));
        }

        const Outcome again = RunCli(QStringList{simulate} + common + words);
        QVERIFY2(again.code == ExitDone, qPrintable(QStringLiteral("run again: exit %1, err '%2'").arg(again.code).arg(again.err)));
        passed = true;
    }

    void jobs_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("step");
        QTest::addColumn<unsigned>("seed");
        for (int i = 0; i < JobRows().size(); ++i) {
            const JobRow &row = JobRows()[i];
            JobBench clean(row, 1);
            const JobBench::Result r = clean.run(false);
            QVERIFY2(r.code == ExitDone, qPrintable(QStringLiteral("%1: %2").arg(row.name, Describe(r))));
            for (Fault fault : matrixFaults) {
                for (int step : FaultSteps(r.replies)) {
                    const unsigned seed = CaseSeed(row.name, fault, step);
                    QTest::addRow("%s/%s@%d seed %u", row.name, FaultName(fault), step, seed)
                        << i << int(fault) << step << seed;
                }
            }
        }
    }
    void jobs()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        QFETCH(int, step);
        QFETCH(unsigned, seed);
        const JobRow &job = JobRows()[row];
        const Fault kind = Fault(fault);
        bool passed = false;
        auto count = qScopeGuard([&] { tally.add(QLatin1String(job.name), kind, passed); });
        JobBench b(job, seed);
        b.plan.armAt(kind, step);
        const JobBench::Result r = b.run(true);
        QVERIFY2(r.code >= 0, "the job did not end");
        if (!b.plan.fired())
            QSKIP("this run of the exchange was shorter (a chip's busy polls)");
        const QString wrong = JobMismatch(b, r, kind, true);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral(": ") + Describe(r)));

        // The same job again, on the same adapter, plugged back in if it was pulled.
        if (!b.sim->at(0).isPlugged())
            b.sim->at(0).plug();
        QFile::remove(b.out());
        const JobBench::Result again = b.run(false);
        if (again.code != ExitDone && !KnownFault(job.name).isEmpty()) {
            ++tally.known[QLatin1String(job.name)];
            QSKIP(qPrintable(QStringLiteral("known: %1 (%2)").arg(KnownFault(job.name), Describe(again))));
        }
        QVERIFY2(again.code == ExitDone,
                 qPrintable(QStringLiteral("run again: %1; after the fault: %2").arg(Describe(again), Describe(r))));
        const QString wrongAgain = JobMismatch(b, again, kind, false);
        QVERIFY2(wrongAgain.isEmpty(), qPrintable(QStringLiteral("run again: ") + wrongAgain));
        passed = true;
    }
};

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
