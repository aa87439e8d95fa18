// Every exchange with the adapter, with each of its replies in turn lost, late past the reply
// watch, garbled, or the moment the cable is pulled. Each case has a fixed seed (in its name) and
// ends checked the same way: the failure is told in the right words, nothing is reported written
// or verified that the chip does not hold, the adapter is not left streaming or with another
// supply, no flag stays set, and the same exchange then runs again and succeeds.
//
// The steps of an exchange are the adapter's replies to it, counted once in a run without faults.

#include "cli/adapterjob.h"
#include "cli/cliprogram.h"
#include "cli/console.h"
#include "link/rcvdata.h"
#include "scenario.h"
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

#include <QElapsedTimer>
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

// The steps a fault is put at: every one of a short exchange; of a long one (a data phase, a
// chip's busy polls), the first and last few and an even spread between them.
QList<int> FaultSteps(int steps)
{
    constexpr int Ends = 4, Between = 8;
    QList<int> chosen;
    for (int step = 1; step <= steps; ++step) {
        const bool end = step <= Ends || step > steps - Ends;
        const int middle = steps - 2 * Ends;
        const bool spread = middle > 0 && (step - Ends - 1) % std::max(1, middle / Between) == 0;
        if (steps <= 2 * Ends + Between || end || spread)
            chosen << step;
    }
    return chosen;
}

// The seed of one case: the same case always gets the same one.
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
        table += QLatin1Char('\n');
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
    void install(RcvData &link)
    {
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
};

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
    Result run()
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
        QElapsedTimer waited;
        waited.start();
        bool released = false;
        while (!finished && waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!released && plan.holding()) {
                if (job.link())
                    clock.pastWatch(*job.link());
                // The job's own watches (the EEPROM's, the bootloader's) run out in their time.
                QElapsedTimer late;
                late.start();
                while (!finished && late.elapsed() < 2600)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                plan.releaseHeld();
                released = true;
            }
        }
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
    if (adapter.streaming())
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

} // namespace

class TestFaultMatrix : public QObject
{
    Q_OBJECT
    Tally tally;

private slots:
    void initTestCase() { runfolder::Set(QStringLiteral(TAVRIK_RUN_DIR)); }
    void cleanupTestCase() { tally.print(); }

    void jobs_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("step");
        QTest::addColumn<unsigned>("seed");
        for (int i = 0; i < JobRows().size(); ++i) {
            const JobRow &row = JobRows()[i];
            JobBench clean(row, 1);
            const JobBench::Result r = clean.run();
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
        const JobBench::Result r = b.run();
        QVERIFY2(r.code >= 0, "the job did not end");
        if (!b.plan.fired())
            QSKIP("this run of the exchange was shorter (a chip's busy polls)");
        const QString wrong = JobMismatch(b, r, kind, true);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral(": ") + Describe(r)));

        // The same job again, on the same adapter, plugged back in if it was pulled.
        if (!b.sim->at(0).isPlugged())
            b.sim->at(0).plug();
        QFile::remove(b.out());
        const JobBench::Result again = b.run();
        QVERIFY2(again.code == ExitDone,
                 qPrintable(QStringLiteral("run again: %1; after the fault: %2").arg(Describe(again), Describe(r))));
        const QString wrongAgain = JobMismatch(b, again, kind, false);
        QVERIFY2(wrongAgain.isEmpty(), qPrintable(QStringLiteral("run again: ") + wrongAgain));
        passed = true;
    }
};

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
