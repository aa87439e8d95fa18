#include "sim/simoptions.h"

#include "sim/simcan.h"
#include "sim/simcanboot.h"
#include "sim/simi2c.h"
#include "sim/simspi.h"

const char SimulateUsage[] =
    "usage: tavrik [--simulate[=tavrik|orvel|tavrik2][,loader][,spiboot][,canboot][,boot=<chip>]"
    "[,flash-protected|,no-flash-high|,no-flash-low][,eeprom=<part>][,fast][,silent]]\n";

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
        return opened ? std::make_unique<SilentDevice>(std::move(opened)) : nullptr;
    }
};
} // namespace

std::unique_ptr<SimBackend> SimulatedBackend(const QString &choice, QString *error)
{
    const QStringList options = choice.split(',');
    SimAdapter::Model model = SimAdapter::Model::Tavrik;
    if (!options.first().isEmpty() && !SimAdapter::modelByName(options.first(), &model)) {
        *error = QStringLiteral("unknown model '%1' (tavrik, orvel or tavrik2)").arg(options.first());
        return nullptr;
    }
    const SimBackend::Pace pace =
        options.contains(QLatin1String("fast")) ? SimBackend::Pace::Immediate : SimBackend::Pace::FullSpeed;
    std::unique_ptr<SimBackend> sim = options.contains(QLatin1String("silent"))
                                          ? std::make_unique<SilentBackend>(model, pace)
                                          : std::make_unique<SimBackend>(model, pace);
    SimAdapter &adapter = sim->adapter();
    SimSpi &spi = *adapter.function<SimSpi>();
    const SimBootChip *canChip = SimBootChip::byName("TVK-C2B");
    for (const QString &option : options.mid(1)) {
        if (option == QLatin1String("loader")) {
            adapter.app_version.clear();
        } else if (option == QLatin1String("spiboot")) {
            spi.boot_selected = true;
        } else if (option == QLatin1String("canboot") || option == QLatin1String("fast") ||
                   option == QLatin1String("silent")) {
            continue; // taken above, or placed below once the chip is known
        } else if (option.startsWith(QLatin1String("boot="))) {
            const SimBootChip *chip = SimBootChip::byName(option.mid(5).toLatin1());
            if (!chip) {
                *error = QStringLiteral("unknown chip '%1'").arg(option.mid(5));
                return nullptr;
            }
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
    if (options.contains(QLatin1String("canboot")))
        adapter.function<SimCan>()->setBootNode(std::make_unique<SimCanBootNode>(*canChip));
    return sim;
}
