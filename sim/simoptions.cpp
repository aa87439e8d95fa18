/*
 * Builds simulated adapters from a --simulate choice string. SimulatedBackend splits off the model
 * and adapter count, removes the unplug options that name a single adapter, and then calls
 * SimulatedAdapter once per adapter with the remaining options. SimulatedAdapter picks a silent,
 * faulty or plain backend and applies each option to the adapter's SPI, I2C and CAN functions,
 * stopping at the first unknown option. Every failure returns null with the error string set,
 * never a partial bus.
 */
#include "sim/simoptions.h"

#include "sim/faultybackend.h"
#include "sim/simcan.h"
#include "sim/simcanboot.h"
#include "sim/simi2c.h"
#include "sim/simspi.h"

#include <QRegularExpression>

// Lists the syntax that SimulatedBackend and SimulatedAdapter accept.
const char SimulateUsage[] =
    "usage: tavrik [--simulate[=tavrik|orvel|tavrik2][*N][,loader][,spiboot][,canboot][,boot=<chip>]"
    "[,flash-protected|,no-flash-high|,no-flash-low][,eeprom=<part>][,fast][,silent]"
    "[,fault=drop|delay|corrupt|unplug@<reply>][,seed=<n>][,unplug=<n>@<ms>[+<back>]]]\n";

namespace {
// An adapter that answers its version request and then nothing more, as one whose firmware hangs.
class SilentDevice : public HidDevice
{
public:
    explicit SilentDevice(std::unique_ptr<HidDevice> inner) : inner(std::move(inner)) {}
    HidDeviceInfo info() const override { return inner->info(); }
    QString send(const QByteArray &report) override { return inner->send(report); }
    void close() override { inner->close(); }
    void setInputHandler(InputHandler handler) override
    {
        // Clearing the handler passes straight through. A real handler is wrapped so it only
        // receives reports whose second and third bytes are "!V".
        if (!handler)
            return inner->setInputHandler(nullptr);
        inner->setInputHandler([handler](const QByteArray &report) {
            if (report.mid(1, 2) == "!V")
                handler(report);
        });
    }

private:
    std::unique_ptr<HidDevice> inner;
};

class SilentBackend : public SimBackend
{
public:
    using SimBackend::SimBackend;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo &device, QString *error) override
    {
        std::unique_ptr<HidDevice> opened = SimBackend::open(device, error);
        // The wrapper takes ownership of the opened device. A failed open stays null, with the
        // error left by the base class.
        return opened ? std::make_unique<SilentDevice>(std::move(opened)) : nullptr;
    }
};

// An adapter one of whose replies meets a fault (see FaultOption).
class FaultyAdapterBackend : public SimBackend
{
public:
    FaultyAdapterBackend(SimAdapter::Model model, Pace pace, FaultPlan::Fault fault, int reply, unsigned seed)
        : SimBackend(model, pace), plan(seed)
    {
        // Each adapter's plan is armed for one fault at the chosen reply number.
        plan.armAt(fault, reply, FaultDelayMs);
        // The queued call runs unplug from the event loop after the fault handler has returned,
        // not inside it.
        plan.setUnplug([this] { QMetaObject::invokeMethod(this, &SimBackend::unplug, Qt::QueuedConnection); });
    }
    std::unique_ptr<HidDevice> open(const HidDeviceInfo &device, QString *error) override
    {
        std::unique_ptr<HidDevice> opened = SimBackend::open(device, error);
        return opened ? WithFaults(std::move(opened), &plan) : nullptr;
    }

private:
    FaultPlan plan;
};

struct FaultChoice {
    FaultPlan::Fault fault;
    int reply = 0; // 0: no fault
    unsigned seed = 1;
};

// "fault=<kind>@<reply>" and "seed=<n>"; false with `error` set when one is malformed.
bool FaultOption(const QStringList &options, FaultChoice *choice, QString *error)
{
    // The reply number must be positive with no leading zero, so fault=drop@0 or a bare fault=drop
    // is rejected.
    static const QRegularExpression form(QStringLiteral("^fault=(drop|delay|corrupt|unplug)@([1-9]\\d*)$"));
    static const QRegularExpression seedForm(QStringLiteral("^seed=(\\d+)$"));
    // A later fault= or seed= replaces an earlier one; all other options are skipped here.
    for (const QString &option : options) {
        if (option.startsWith(QLatin1String("fault="))) {
            const QRegularExpressionMatch match = form.match(option);
            if (!match.hasMatch()) {
                *error = QStringLiteral("bad option '%1' (fault=drop|delay|corrupt|unplug@<reply>)").arg(option);
                return false;
            }
            const QString kind = match.captured(1);
            choice->fault = kind == QLatin1String("drop")    ? FaultPlan::Fault::Drop
                            : kind == QLatin1String("delay") ? FaultPlan::Fault::Delay
                            : kind == QLatin1String("corrupt") ? FaultPlan::Fault::Corrupt
                                                               : FaultPlan::Fault::Unplug;
            choice->reply = match.captured(2).toInt();
        } else if (option.startsWith(QLatin1String("seed="))) {
            const QRegularExpressionMatch match = seedForm.match(option);
            if (!match.hasMatch()) {
                *error = QStringLiteral("bad option '%1' (seed=<n>)").arg(option);
                return false;
            }
            choice->seed = match.captured(1).toUInt();
        }
    }
    return true;
}

// One simulated adapter of `model` with `options` applied; nothing, with `error` set, when an
// option is unknown.
std::unique_ptr<SimBackend> SimulatedAdapter(SimAdapter::Model model, SimBackend::Pace pace, const QStringList &options,
                                             QString *error)
{
    if (options.contains(QLatin1String("fast")))
        pace = SimBackend::Pace::Immediate;
    FaultChoice faults;
    if (!FaultOption(options, &faults, error))
        return nullptr;
    const bool silent = options.contains(QLatin1String("silent"));
    // Each of these needs its own backend subclass, so they cannot be combined.
    if (silent && faults.reply > 0) {
        *error = QStringLiteral("fault= does not go with silent");
        return nullptr;
    }
    std::unique_ptr<SimBackend> sim;
    if (silent)
        sim = std::make_unique<SilentBackend>(model, pace);
    else if (faults.reply > 0)
        sim = std::make_unique<FaultyAdapterBackend>(model, pace, faults.fault, faults.reply, faults.seed);
    else
        sim = std::make_unique<SimBackend>(model, pace);
    SimAdapter &adapter = sim->adapter();
    SimSpi &spi = *adapter.function<SimSpi>();
    // canChip follows the last boot= option, so canboot uses that chip wherever boot= appears in
    // the list.
    const SimBootChip *canChip = SimBootChip::byName("TVK-C2B");
    for (const QString &option : options) {
        if (option == QLatin1String("loader")) {
            // An empty application version makes the adapter present itself as running its loader.
            adapter.app_version.clear();
        } else if (option == QLatin1String("spiboot")) {
            spi.boot_selected = true;
        } else if (option == QLatin1String("canboot") || option == QLatin1String("fast") ||
                   option == QLatin1String("silent") || option.startsWith(QLatin1String("fault=")) ||
                   option.startsWith(QLatin1String("seed="))) {
            continue; // taken above, or placed below once the chip is known
        } else if (option.startsWith(QLatin1String("boot="))) {
            const SimBootChip *chip = SimBootChip::byName(option.mid(5).toLatin1());
            if (!chip) {
                *error = QStringLiteral("unknown chip '%1'").arg(option.mid(5));
                return nullptr;
            }
            // One boot= sets the same chip on the I2C and SPI boot targets, and on the CAN boot
            // node through canChip.
            adapter.function<SimI2c>()->boot.setChip(*chip);
            spi.boot.setChip(*chip);
            canChip = chip;
        } else if (option.startsWith(QLatin1String("eeprom="))) {
            if (!adapter.function<SimI2c>()->eeprom.setPart(option.mid(7).toLatin1().constData())) {
                *error = QStringLiteral("unknown EEPROM '%1' (24C01 … 24C512)").arg(option.mid(7));
                return nullptr;
            }
        } else if (option == QLatin1String("flash-protected")) {
            spi.flash.protect = true;
        } else if (option == QLatin1String("no-flash-high")) {
            spi.flash.presence = SimNorFlash::Presence::MissingHigh;
        } else if (option == QLatin1String("no-flash-low")) {
            spi.flash.presence = SimNorFlash::Presence::MissingLow;
        } else {
            *error = QStringLiteral("unknown option '%1'").arg(option);
            return nullptr;
        }
    }
    // This runs after the loop so canboot picks up a boot= chip even when it is listed first.
    if (options.contains(QLatin1String("canboot")))
        adapter.function<SimCan>()->setBootNode(std::make_unique<SimCanBootNode>(*canChip));
    return sim;
}
} // namespace

std::unique_ptr<SimBus> SimulatedBackend(const QString &choice, QString *error, SimBackend::Pace pace)
{
    QStringList options = choice.split(',');
    // The first comma field is the model with an optional *N. An empty model keeps the default, so
    // "*2" gives two default adapters.
    const QString modelChoice = options.takeFirst();
    const QString modelName = modelChoice.section('*', 0, 0);
    SimAdapter::Model model = SimAdapter::Model::Tavrik;
    if (!modelName.isEmpty() && !SimAdapter::modelByName(modelName, &model)) {
        *error = QStringLiteral("unknown model '%1' (tavrik, orvel or tavrik2)").arg(modelName);
        return nullptr;
    }
    int count = 1;
    if (modelChoice.contains('*')) {
        bool number = false;
        // section(1) keeps everything after the first '*', so "x*2*3" fails the number check.
        count = modelChoice.section('*', 1).toInt(&number);
        if (!number || count < 1 || count > MaxSimulatedAdapters) {
            *error = QStringLiteral("bad number of adapters '%1' (1 … %2)")
                         .arg(modelChoice.section('*', 1))
                         .arg(MaxSimulatedAdapters);
            return nullptr;
        }
    }

    // Unplugging names its adapter; every other option applies to each.
    struct Unplug {
        int adapter, after, back;
    };
    QList<Unplug> unplugs;
    static const QRegularExpression unplugForm(QStringLiteral("^unplug=(\\d+)@(\\d+)(?:\\+(\\d+))?$"));
    // Walking backwards lets removeAt drop each unplug option without disturbing indexes still to
    // visit, so unplugs end up in reverse option order.
    for (int i = options.size() - 1; i >= 0; --i) {
        if (!options[i].startsWith(QLatin1String("unplug=")))
            continue;
        const QRegularExpressionMatch match = unplugForm.match(options[i]);
        // An unmatched option captures nothing and gives 0, which the check below rejects either
        // way.
        const int adapter = match.captured(1).toInt();
        if (!match.hasMatch() || adapter < 1 || adapter > count) {
            *error =
                QStringLiteral("bad option '%1' (unplug=<n>@<ms>[+<back>], n from 1 to %2)").arg(options[i]).arg(count);
            return nullptr;
        }
        // A missing +<back> is stored as -1.
        unplugs.append(
            {adapter, match.captured(2).toInt(), match.captured(3).isEmpty() ? -1 : match.captured(3).toInt()});
        options.removeAt(i);
    }

    auto bus = std::make_unique<SimBus>();
    for (int n = 1; n <= count; ++n) {
        // Every adapter parses the same options, so a bad option fails on the first adapter and no
        // bus is built.
        std::unique_ptr<SimBackend> adapter = SimulatedAdapter(model, pace, options, error);
        if (!adapter)
            return nullptr;
        // The serial number ends in the adapter number padded to four digits: adapter 3 ends in
        // 0003.
        adapter->adapter().serial_number = QStringLiteral("TVK202612%1").arg(n, 4, 10, QLatin1Char('0'));
        if (count > 1)
            adapter->path += QStringLiteral("/%1").arg(n);
        bus->add(std::move(adapter));
    }
    for (const Unplug &unplug : unplugs)
        bus->at(unplug.adapter - 1).unplugAfterOpen(unplug.after, unplug.back);
    return bus;
}
