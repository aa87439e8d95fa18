// Every exchange with the adapter, with each of its replies in turn lost, late past the reply
// watch, garbled, or the moment the cable is pulled. Each case has a fixed seed (in its name) and
// ends checked the same way: the failure is told in the right words, nothing is reported written
// or verified that the chip does not hold, the adapter is not left streaming or with another
// supply, no flag stays set, and the same exchange then runs again and succeeds.
//
// The steps of an exchange are the adapter's replies to it, counted once in a run without faults.

#include "app/firmwareupdate.h"
#include "app/setvoltage.h"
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
#include "link/hexfile.h"
#include "link/rcvdata.h"
#include "programmers/memory/i2c_eeprom.h"
#include "programmers/memory/spi_flash.h"
#include "scenario.h"
#include "session/runfolder.h"
#include "sim/faultybackend.h"
#include "sim/simbootbus.h"
#include "sim/simbus.h"
#include "sim/simcan.h"
#include "sim/simcanboot.h"
#include "sim/simeeprom.h"
#include "sim/simi2c.h"
#include "sim/simnorflash.h"
#include "sim/simoptions.h"
#include "sim/simspi.h"
#include "sim/simsupply.h"
#include "sim/simuart.h"
#include "simsession.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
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

// The firmware update's steps: the first reply, the loader's version after the restart, the
// loader's "!W", the first chunk, one in the middle, the last chunk, the end mark and the final
// frame (the chunks between are all alike); only the first with FAULT_MATRIX_FIRST_STEP set.
QList<int> FirmwareSteps(int steps)
{
    if (qEnvironmentVariableIsSet("FAULT_MATRIX_FIRST_STEP"))
        return {1};
    QList<int> chosen;
    for (int step : {1, 2, 3, 4, steps / 2, steps - 2, steps - 1, steps}) {
        if (step >= 1 && step <= steps && !chosen.contains(step))
            chosen << step;
    }
    return chosen;
}

// Whether the exchange is run: all of them, or those whose name FAULT_MATRIX_ONLY (a regular
// expression) finds, to replay a few by hand.
bool Chosen(const char *exchange)
{
    const QString only = qEnvironmentVariable("FAULT_MATRIX_ONLY");
    return only.isEmpty() || QString::fromUtf8(exchange).contains(QRegularExpression(only));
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
    // The program's own watch ran out first (a held stream never lets the link go quiet): what
    // was held comes now, late, as above.
    if (faulty && plan.holding()) {
        if (late_after_end)
            plan.releaseHeld();
        else
            plan.discardHeld();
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

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ----- the command-line jobs, run in this process on the engines a real run uses -----

enum class Check { Supply, EepromWrite, EepromRead, FlashWrite, FlashRead, BootI2c, BootSpi, BootCan, BootRead, CanSend, Firmware };

struct JobRow {
    const char *name;
    const char *simulate; // the --simulate text
    QStringList words;    // "DATA", "HEX", "OUT" and "FIRMWARE" stand for the case's files
    Check check;
};

constexpr int EepromAddress = 0x1C; // across a page boundary of the 24C02
constexpr int EepromLength = 24;
constexpr int FlashOffset = 0x100;
constexpr int FlashLength = 300;
constexpr quint32 BootAddress = 0x08000000;
constexpr int BootLength = 96;
// The build's firmware file for the Tavrik, and the version it writes.
const QString FirmwareFile = QStringLiteral(TAVRIK_RUN_DIR "/HexFile/Tavrik V1.0.3.2.hex");
const QString FirmwareVersion = QStringLiteral("1.0.3.2");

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
        {"boot i2c read", "tavrik", {"boot", "i2c", "read", "--chip", "TVK-S16", "HEX", "OUT"}, Check::BootRead},
        {"can send", "tavrik", {"can", "send", "123#DEADBEEF", "1F334455#11"}, Check::CanSend},
        // In the firmware part of the matrix, at the update's own steps.
        {"cli firmware update", "tavrik", {"firmware", "update", "FIRMWARE"}, Check::Firmware},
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
        flash().memory().replace(FlashOffset, FlashLength, Pattern(FlashLength, 5));
        const QByteArray target = Pattern(BootLength, 13);
        for (int i = 0; i < BootLength; ++i)
            adapter().function<SimI2c>()->boot.target().poke(BootAddress + quint32(i), quint8(target[i]));
    }
    SimAdapter &adapter() const { return sim->at(0).adapter(); }
    SimEeprom &eeprom() const { return adapter().function<SimI2c>()->eeprom; }
    SimNorFlash &flash() const { return adapter().function<SimSpi>()->flash; }
    QString out() const { return dir.filePath("out.bin"); }
    // What a read job should have found.
    QByteArray chipBytes() const
    {
        if (row.check == Check::BootRead)
            return bootMemory();
        return row.check == Check::EepromRead ? eeprom().memory.mid(EepromAddress, EepromLength)
                                              : flash().memory().mid(FlashOffset, FlashLength);
    }
    // The bytes the read job saved (a bootloader's read as HEX text).
    QByteArray saved() const
    {
        if (row.check != Check::BootRead)
            return ReadAll(out());
        return GetHexData(out(), BootAddress, 0x10000).data.left(BootLength);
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
        words.replaceInStrings(QRegularExpression("^FIRMWARE$"), FirmwareFile);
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
        // A restarted adapter comes with a new link, whose watch is moved on alike.
        WaitOut(plan, clock, faulty, false, [&finished] { return finished; }, [this, &job] {
            RcvData *link = job.link();
            if (link)
                clock.install(*link);
            return link;
        });
        // Late replies and queued notices are heard before the adapter is looked at.
        QCoreApplication::processEvents();
        result.code = finished ? job.exitCode() : -1;
        result.replies = plan.replies() - before;
        result.out = out.text();
        result.err = err.text();
        return result;
    }
};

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
        if (QFile::exists(b.out()) && b.saved() != b.chipBytes())
            return QStringLiteral("a failed read left a file that is not the chip's");
        if (fault == Fault::Unplug && r.code != ExitNoAdapter)
            return QStringLiteral("an unplugged adapter not told as such");
        if (b.row.check == Check::Firmware && adapter.inLoader() && !r.err.contains("'tavrik-cli firmware update'"))
            return QStringLiteral("the adapter is left in its loader and the way out is not told");
        return {};
    }
    // (FAULT_MATRIX_VERBOSE has the console tell its steps there too.)
    if (!faulty && !r.err.trimmed().isEmpty() && !qEnvironmentVariableIsSet("FAULT_MATRIX_VERBOSE"))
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
    case Check::BootRead:
        // A garbled data report cannot be told from a good one: neither the link nor the loader's
        // read answer carries a check of its data.
        if (fault != Fault::Corrupt && b.saved() != b.chipBytes())
            return QStringLiteral("read reported done, the file differs from the chip");
        break;
    case Check::Firmware:
        if (adapter.app_version != FirmwareVersion)
            return QStringLiteral("firmware reported written, the adapter runs '%1'").arg(adapter.app_version);
        break;
    case Check::FlashWrite:
        if (b.flash().memory().mid(FlashOffset, FlashLength) != b.data)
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
// start and stop, the terminal's data phase, the supply dialog, the EEPROM and flash windows'
// jobs, and (in a part of its own) the firmware update -----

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
    // Boxes that belong to the exchange (a question it asks, the success it tells): not failures.
    QStringList expected = {};
    // What the window claims against what the adapter and its chip hold, once the exchange has
    // ended (`fault` acted on it); empty when they agree.
    std::function<QString(SimSession &, Fault fault)> claims = nullptr;
    // The exchange sets the supply: its claims say which voltage the adapter must have.
    bool sets_supply = false;
    // Whether the page tells the failure itself (a window's hint), where no box is shown.
    std::function<bool(SimSession &)> told = nullptr;
    // What the user does after a failure that the page keeps (a job it still waits on).
    std::function<void(SimSession &)> recover = nullptr;
};

// The boxes shown since `from` that tell of a failure: messages and questions not the row's own
// (the dialogs and file choices it opens are not).
int Failures(const PromptRecorder &prompts, const WindowRow &row, int from)
{
    static const QStringList boxes{"message", "question", "timed"};
    int count = 0;
    for (int i = from; i < prompts.shown.size(); ++i) {
        const PromptRecorder::Shown &box = prompts.shown[i];
        if (boxes.contains(box.kind) && !row.expected.contains(box.text))
            ++count;
    }
    return count;
}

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

// Waits, inside a modal dialog of the exchange, until `over()` while the fault plays out.
void WaitInDialog(SimSession &run, const std::function<bool()> &over);

// Replaces a field's text as a user does: all of it selected, then typed over.
void TypeOver(QWidget *field, const QString &text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

QString HexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The bytes a hex text area shows, whatever its spacing and lines.
QByteArray ShownBytes(const QString &text)
{
    return QByteArray::fromHex(text.simplified().remove(QLatin1Char(' ')).toLatin1());
}

// The memory windows' data: an EEPROM write crossing a page end, a flash range over a page end.
constexpr int WindowEepromAddress = 0x1C;
constexpr int WindowEepromLength = 24;
constexpr int WindowFlashAddress = 0xF0;
constexpr int WindowFlashLength = 300;
constexpr int WindowFlashSector = 0x1000;

SimEeprom &Eeprom(SimSession &run)
{
    return run.sim.adapter().function<SimI2c>()->eeprom;
}
SimNorFlash &Flash(SimSession &run)
{
    return run.sim.adapter().function<SimSpi>()->flash;
}
I2C_EEPROM &EepromWindow(SimSession &run)
{
    return *run.window->page<I2C>()->I2C_EEPROM();
}
SPI_FLASH &FlashWindow(SimSession &run)
{
    return *run.window->page<SPI>()->SPI_FLASH();
}

// Connected, the I2C bus open on the EEPROM's address and the EEPROM window shown, the chip
// holding bytes unlike the ones a write brings.
void OpenEepromWindow(SimSession &run)
{
    Connect(run);
    I2C &i2c = *run.window->page<I2C>();
    TypeOver(i2c.address_edit, QStringLiteral("50"));
    Click(i2c.open_button);
    QTRY_COMPARE(i2c.open_button->text(), QStringLiteral("关闭"));
    Click(i2c.programmer_buttons[I2C::EepromWindow]);
    Eeprom(run).memory.replace(0, 256, Pattern(256, 7));
}

// What the flash's first sector holds around the written range, which a write keeps.
QByteArray FlashAround()
{
    return Pattern(0x1000, 9);
}

// Connected, the SPI bus open and the flash window shown, the flash holding known bytes.
void OpenFlashWindow(SimSession &run)
{
    Connect(run);
    SPI &spi = *run.window->page<SPI>();
    Click(spi.open_button);
    QTRY_COMPARE(spi.open_button->text(), QStringLiteral("关闭"));
    Click(spi.programmer_buttons[SPI::FlashWindow]);
    Flash(run).memory().replace(0, 0x1000, FlashAround());
    Flash(run).memory().replace(WindowFlashAddress, WindowFlashLength, Pattern(WindowFlashLength, 5));
    Flash(run).memory().replace(WindowFlashSector, 0x1000, Pattern(0x1000, 21));
    WriteFile(run.dir.filePath("flash.bin"), Pattern(WindowFlashLength, 17));
}

QLabel *EepromHint(SimSession &run)
{
    return EepromWindow(run).hint_label;
}
QLabel *FlashHint(SimSession &run)
{
    return FlashWindow(run).hint_label;
}

// A memory window tells a failed job in its hint; a job it still waits on after a time-out
// (a reply lost) is ended with "结束指令", as a user does.
bool EepromTold(SimSession &run)
{
    return EepromHint(run)->text().contains(QStringLiteral("失败"));
}
bool FlashTold(SimSession &run)
{
    return FlashHint(run)->text().contains(QStringLiteral("失败"));
}
void EepromStop(SimSession &run)
{
    I2C_EEPROM &w = EepromWindow(run);
    if (w.read_button->isEnabled())
        return;
    Click(w.stop_button);
    QTRY_VERIFY(w.read_button->isEnabled());
}
// A write stopped once its erase is out writes back what the sector held around its range.
void FlashStop(SimSession &run)
{
    SPI_FLASH &w = FlashWindow(run);
    if (w.read_button->isEnabled())
        return;
    Click(w.stop_button);
    QTRY_VERIFY_WITH_TIMEOUT(w.read_button->isEnabled(), 20000);
    if (FlashHint(run)->text() != QStringLiteral("提示:已停止,擦除区内原有数据已写回"))
        return;
    const int end = WindowFlashAddress + WindowFlashLength;
    QCOMPARE(Flash(run).memory().left(WindowFlashAddress), FlashAround().left(WindowFlashAddress));
    QCOMPARE(Flash(run).memory().mid(end, 0x1000 - end), FlashAround().mid(end));
}

// A memory window's job, started by `act`, reached once the window is idle again with `text`
// as its hint (a hint left from the last job does not count while the buttons are off).
Phase EepromJob(std::function<void(SimSession &)> act, const char *text)
{
    return {act, [text](SimSession &run) {
                return EepromWindow(run).read_button->isEnabled() && EepromHint(run)->text() == QString::fromUtf8(text);
            }};
}
Phase FlashJob(std::function<void(SimSession &)> act, const char *text)
{
    return {act, [text](SimSession &run) {
                return FlashWindow(run).read_button->isEnabled() && FlashHint(run)->text() == QString::fromUtf8(text);
            }};
}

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
        {"supply dialog",
         ModuleHandle{"voltage"},
         Connect,
         {{[](SimSession &run) {
               run.window->status_label->clear();
               run.prompts.on_dialog = [&run](QDialog &dialog) {
                   auto &voltage = dynamic_cast<SetVoltage &>(dialog);
                   dialog.show();
                   TypeOver(voltage.voltage_edit, QStringLiteral("2.50"));
                   Click(voltage.set_button);
                   WaitInDialog(run, [&dialog] { return !dialog.isVisible(); });
                   return dialog.result();
               };
               run.window->voltage_action->trigger();
           },
           [](SimSession &run) { return run.window->status_label->text() == QStringLiteral("当前电压为:2.50V"); }}},
         nullptr,
         {},
         [](SimSession &run, Fault) -> QString {
             const double volts = run.sim.adapter().function<SimSupply>()->volts;
             if (run.window->status_label->text() == QStringLiteral("当前电压为:2.50V") && volts != 2.5)
                 return QStringLiteral("supply told set, the adapter is at %1 V").arg(volts);
             return {};
         },
         true},
        {"eeprom window write+verify",
         ModuleHandle{"i2ceeprom"},
         OpenEepromWindow,
         {EepromJob(                    [](SimSession &run) {
                        I2C_EEPROM &w = EepromWindow(run);
                        TypeOver(w.text_area, HexBytes(Pattern(WindowEepromLength, 3)));
                        TypeOver(w.address_edit, QString::number(WindowEepromAddress, 16));
                        TypeOver(w.length_edit, QString::number(WindowEepromLength, 16));
                        Tick(w.verify_box);
                        Click(w.write_button);
                    },
                    "提示:写入数据完成")},
         [](SimSession &run) { return EepromWindow(run).isVisible(); },
         {},
         [](SimSession &run, Fault) -> QString {
             if (EepromHint(run)->text() == QStringLiteral("提示:写入数据完成") &&
                 Eeprom(run).memory.mid(WindowEepromAddress, WindowEepromLength) != Pattern(WindowEepromLength, 3))
                 return QStringLiteral("EEPROM told written and verified, the chip differs");
             return {};
         },
         false,
         EepromTold,
         EepromStop},
        {"eeprom window read",
         ModuleHandle{"i2ceeprom"},
         OpenEepromWindow,
         {EepromJob(                    [](SimSession &run) {
                        I2C_EEPROM &w = EepromWindow(run);
                        TypeOver(w.address_edit, QString::number(WindowEepromAddress, 16));
                        TypeOver(w.length_edit, QString::number(WindowEepromLength, 16));
                        Click(w.read_button);
                    },
                    "提示:读数据完成")},
         [](SimSession &run) { return EepromWindow(run).isVisible(); },
         {},
         [](SimSession &run, Fault fault) -> QString {
             // A garbled data report cannot be told from a good one: the link carries no check of its data.
             if (EepromHint(run)->text() == QStringLiteral("提示:读数据完成") && fault != Fault::Corrupt &&
                 ShownBytes(EepromWindow(run).text_area->toPlainText()) !=
                     Eeprom(run).memory.mid(WindowEepromAddress, WindowEepromLength))
                 return QStringLiteral("EEPROM read told done, the bytes shown are not the chip's");
             return {};
         },
         false,
         EepromTold,
         EepromStop},
        {"flash window write+verify",
         ModuleHandle{"spiflash"},
         OpenFlashWindow,
         {FlashJob(                    [](SimSession &run) {
                        SPI_FLASH &w = FlashWindow(run);
                        run.prompts.file_lists.enqueue({run.dir.filePath("flash.bin")});
                        Click(w.choose_button);
                        TypeOver(w.address_edit, QString::number(WindowFlashAddress, 16));
                        Tick(w.verify_box);
                        Click(w.write_address_button);
                    },
                    "提示:读校验成功")},
         [](SimSession &run) { return FlashWindow(run).isVisible(); },
         {},
         [](SimSession &run, Fault) -> QString {
             const QString hint = FlashHint(run)->text();
             if ((hint == QStringLiteral("提示:读校验成功") || hint == QStringLiteral("提示:数据烧写完成")) &&
                 Flash(run).memory().mid(WindowFlashAddress, WindowFlashLength) != Pattern(WindowFlashLength, 17))
                 return QStringLiteral("flash told written, the chip differs");
             return {};
         },
         false,
         FlashTold,
         FlashStop},
        {"flash window read",
         ModuleHandle{"spiflash"},
         OpenFlashWindow,
         {FlashJob(                    [](SimSession &run) {
                        SPI_FLASH &w = FlashWindow(run);
                        TypeOver(w.address_edit, QString::number(WindowFlashAddress, 16));
                        TypeOver(w.length_edit, QString::number(WindowFlashLength, 16));
                        Click(w.read_button);
                    },
                    "提示:读数据完成")},
         [](SimSession &run) { return FlashWindow(run).isVisible(); },
         {},
         [](SimSession &run, Fault fault) -> QString {
             if (FlashHint(run)->text() == QStringLiteral("提示:读数据完成") && fault != Fault::Corrupt &&
                 ShownBytes(FlashWindow(run).data_edit->toPlainText()) !=
                     Flash(run).memory().mid(WindowFlashAddress, WindowFlashLength))
                 return QStringLiteral("flash read told done, the bytes shown are not the chip's");
             return {};
         },
         false,
         FlashTold,
         FlashStop},
        {"flash window erase",
         ModuleHandle{"spiflash"},
         OpenFlashWindow,
         {FlashJob(                    [](SimSession &run) {
                        SPI_FLASH &w = FlashWindow(run);
                        TypeOver(w.address_edit, QString::number(WindowFlashSector, 16));
                        Click(w.erase_sector_button);
                    },
                    "提示:擦除成功")},
         [](SimSession &run) { return FlashWindow(run).isVisible(); },
         {},
         [](SimSession &run, Fault) -> QString {
             if (FlashHint(run)->text() == QStringLiteral("提示:擦除成功") &&
                 Flash(run).memory().mid(WindowFlashSector, 0x1000) != QByteArray(0x1000, '\xFF'))
                 return QStringLiteral("sector told erased, the chip holds data in it");
             return {};
         },
         false,
         FlashTold,
         FlashStop},
    };
    return rows;
}

// The adapter's firmware update from the window, the adapter running an older firmware: asked,
// restarted into its loader, written. A failure leaves it running its firmware or in its loader,
// where the next "打开设备" asks to write it.
const QList<WindowRow> &FirmwareWindowRows()
{
    static const QList<WindowRow> rows = {
        {"window firmware update",
         ModuleHandle{"update"},
         [](SimSession &run) {
             run.dir.copyRunFolderFirmware();
             run.prompts.default_answer = QMessageBox::Yes;
         },
         {{[](SimSession &run) { run.window->OpenDevice(); },
           [](SimSession &run) {
               return run.sim.adapter().app_version == FirmwareVersion && run.window->sendcommand == 1 &&
                      !run.window->firmware_update->running();
           }}},
         nullptr,
         {"当前版本与Hex文件版本不一样，是否更新?", "当前处于BOOT区，请更新！", "更新成功!"},
         [](SimSession &run, Fault) -> QString {
             if (run.shown("更新成功!") && run.sim.adapter().app_version != FirmwareVersion)
                 return QStringLiteral("update told done, the adapter runs '%1'").arg(run.sim.adapter().app_version);
             if (run.window->firmware_update->running())
                 return QStringLiteral("the update is still running");
             return {};
         }},
    };
    return rows;
}

// The program on a simulated adapter whose every reply passes the case's fault plan.
struct WindowBench : SimSession {
    LinkClock link_clock;
    bool faulty_run = false;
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
        faulty_run = faulty;
        const int shown = prompts.shown.size();
        for (const Phase &phase : row.phases) {
            phase.act(*this);
            if (RcvData *l = link())
                link_clock.install(*l);
            // The adapter leaves the bus for a while when the update restarts it.
            auto over = [&] {
                return phase.reached(*this) || Failures(prompts, row, shown) > 0 ||
                       (gone() && row.name != QLatin1String("version poll") && !window->firmware_update->running());
            };
            // A restarted adapter comes with a new link, whose watch is moved on alike.
            WaitOut(plan, link_clock, faulty, true, over, [this] {
                RcvData *l = link();
                if (l)
                    link_clock.install(*l);
                return l;
            });
            // What the time-out or the unplug brings, the page does before it is looked at.
            QTest::qWait(30);
            if (!phase.reached(*this) || Failures(prompts, row, shown) > 0)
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

void WaitInDialog(SimSession &run, const std::function<bool()> &over)
{
    auto &b = static_cast<WindowBench &>(run);
    WaitOut(b.plan, b.link_clock, b.faulty_run, true, over, [&b] { return b.link(); });
}

// What is wrong with the window and the adapter once an exchange has ended; empty when nothing.
QString WindowMismatch(WindowBench &b, const WindowRow &row, bool succeeded, int shown_before, Fault fault)
{
    SimAdapter &adapter = b.sim.adapter();
    // An unplugged adapter has lost its power; the open after the re-plug is looked at instead.
    if (fault != Fault::Unplug && adapter.streaming())
        return QStringLiteral("the adapter is left streaming");
    if (!row.sets_supply && adapter.function<SimSupply>()->volts != 3.3)
        return QStringLiteral("the supply is left at %1 V").arg(adapter.function<SimSupply>()->volts);
    if (row.claims) {
        const QString wrong = row.claims(b, fault);
        if (!wrong.isEmpty())
            return wrong;
    }
    if (RcvData *l = b.link()) {
        for (LinkModule *module : l->modules()) {
            const bool may = module->row.name == QLatin1String("main") ||
                             (row.page_open && row.page_open(b) &&
                              module->row.name == QLatin1String(moduleRows[row.module.row()].name));
            if (module->flag.load() && !may)
                return QStringLiteral("the flag of '%1' is left set").arg(QLatin1String(module->row.name));
        }
    }
    if (!succeeded && Failures(b.prompts, row, shown_before) == 0 && !b.gone() && !(row.told && row.told(b)))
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

    void window_data() { WindowTable(WindowRows(), FaultSteps); }
    void window()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        QFETCH(int, step);
        QFETCH(unsigned, seed);
        WindowCase(WindowRows()[row], Fault(fault), step, seed);
    }

    // The adapter's firmware update, from the window and from tavrik-cli, with each fault at the
    // update's own steps.
    void firmware_data()
    {
        WindowTable(FirmwareWindowRows(), FirmwareSteps);
        JobTable([](const JobRow &row) { return row.check == Check::Firmware; }, FirmwareSteps, 1000);
    }
    void firmware()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        QFETCH(int, step);
        QFETCH(unsigned, seed);
        if (row < 1000)
            WindowCase(FirmwareWindowRows()[row], Fault(fault), step, seed);
        else
            JobCase(JobRows()[row - 1000], Fault(fault), step, seed);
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
        JobTable([](const JobRow &row) { return row.check != Check::Firmware; }, FaultSteps, 0);
    }
    void jobs()
    {
        QFETCH(int, row);
        QFETCH(int, fault);
        QFETCH(int, step);
        QFETCH(unsigned, seed);
        JobCase(JobRows()[row], Fault(fault), step, seed);
    }

private:
    // One case per row, fault and step, each step chosen from the replies of a run without faults.
    void WindowTable(const QList<WindowRow> &rows, QList<int> (*steps)(int))
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("step");
        QTest::addColumn<unsigned>("seed");
        for (int i = 0; i < rows.size(); ++i) {
            const WindowRow &row = rows[i];
            if (!Chosen(row.name))
                continue;
            WindowBench clean(1);
            row.setup(clean);
            const int before = clean.plan.replies();
            QVERIFY2(clean.run(row, false), row.name);
            QVERIFY2(Failures(clean.prompts, row, 0) == 0, qPrintable(clean.prompts.texts().join(" | ")));
            for (Fault fault : matrixFaults) {
                for (int step : steps(clean.plan.replies() - before)) {
                    const unsigned seed = CaseSeed(row.name, fault, step);
                    QTest::addRow("%s/%s@%d seed %u", row.name, FaultName(fault), step, seed)
                        << i << int(fault) << step << seed;
                }
            }
        }
    }

    void JobTable(bool (*chosen)(const JobRow &), QList<int> (*steps)(int), int first)
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("step");
        QTest::addColumn<unsigned>("seed");
        for (int i = 0; i < JobRows().size(); ++i) {
            const JobRow &row = JobRows()[i];
            if (!chosen(row) || !Chosen(row.name))
                continue;
            JobBench clean(row, 1);
            const JobBench::Result r = clean.run(false);
            QVERIFY2(r.code == ExitDone, qPrintable(QStringLiteral("%1: %2").arg(row.name, Describe(r))));
            for (Fault fault : matrixFaults) {
                for (int step : steps(r.replies)) {
                    const unsigned seed = CaseSeed(row.name, fault, step);
                    QTest::addRow("%s/%s@%d seed %u", row.name, FaultName(fault), step, seed)
                        << first + i << int(fault) << step << seed;
                }
            }
        }
    }

    void WindowCase(const WindowRow &exchange, Fault kind, int step, unsigned seed)
    {
        bool passed = false;
        auto count = qScopeGuard([&] { tally.add(QLatin1String(exchange.name), kind, passed); });
        WindowBench b(seed);
        exchange.setup(b);
        b.plan.armAt(kind, step);
        const bool succeeded = b.run(exchange, true);
        if (!b.plan.fired())
            QSKIP("this run of the exchange was shorter");
        if (qEnvironmentVariableIsSet("FAULT_MATRIX_VERBOSE"))
            qInfo("%s, shown: %s", succeeded ? "done" : "failed", qPrintable(b.prompts.texts().join(" | ")));
        const QString wrong = WindowMismatch(b, exchange, succeeded, 0, kind);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral("; shown: ") + b.prompts.texts().join(" | ")));
        if (kind == Fault::Unplug)
            QVERIFY2(b.gone() && b.shown("设备已断开连接"), qPrintable(b.prompts.texts().join(" | ")));

        // The same exchange again: after a re-plug and a new connection if the adapter left,
        // else from where the failure left the page (a job it still waits on ended by the user).
        if (b.gone()) {
            if (!b.sim.isPlugged())
                b.sim.plug();
            exchange.setup(b);
        } else if (exchange.recover) {
            exchange.recover(b);
            if (QTest::currentTestFailed())
                return;
        }
        const int shown = b.prompts.shown.size();
        const bool again = b.run(exchange, false) && Failures(b.prompts, exchange, shown) == 0;
        QVERIFY2(again, qPrintable(QStringLiteral("run again: ") + b.prompts.texts().join(" | ")));
        const QString wrongAgain = WindowMismatch(b, exchange, true, shown, Fault::Drop);
        QVERIFY2(wrongAgain.isEmpty(), qPrintable(QStringLiteral("run again: ") + wrongAgain));
        passed = true;
    }

    void JobCase(const JobRow &job, Fault kind, int step, unsigned seed)
    {
        bool passed = false;
        auto count = qScopeGuard([&] { tally.add(QLatin1String(job.name), kind, passed); });
        JobBench b(job, seed);
        b.plan.armAt(kind, step);
        const JobBench::Result r = b.run(true);
        QVERIFY2(r.code >= 0, "the job did not end");
        if (!b.plan.fired())
            QSKIP("this run of the exchange was shorter (a chip's busy polls)");
        if (qEnvironmentVariableIsSet("FAULT_MATRIX_VERBOSE"))
            qInfo("%s", qPrintable(Describe(r)));
        const QString wrong = JobMismatch(b, r, kind, true);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral(": ") + Describe(r)));

        // The same job again, on the same adapter, plugged back in if it was pulled.
        if (!b.sim->at(0).isPlugged())
            b.sim->at(0).plug();
        QFile::remove(b.out());
        const JobBench::Result again = b.run(false);
        const QString wrongAgain = JobMismatch(b, again, kind, false);
        QVERIFY2(again.code == ExitDone,
                 qPrintable(QStringLiteral("run again: %1; after the fault: %2").arg(Describe(again), Describe(r))));
        QVERIFY2(wrongAgain.isEmpty(), qPrintable(QStringLiteral("run again: ") + wrongAgain));
        passed = true;
    }
};

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
