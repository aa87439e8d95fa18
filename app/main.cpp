// Tavrik control program. Pictures, firmware files and chip maps are found in its run folder:
// the executable's own folder, or the installed data folder, whatever the working directory. With
// --simulate[=tavrik|orvel|tavrik2][,loader][,spiboot][,canboot][,boot=<chip>] a simulated adapter of that model
// is plugged in instead of the USB bus (",loader": running only its boot loader; ",spiboot": the bootloader target
// instead of the NOR flash on the SPI chip select; ",canboot": a bootloader node instead of the answering node on
// its CAN bus; ",boot=": the sample chip the bootloader targets are, TVK-S16 on I2C and SPI and TVK-C2B on CAN
// unless named); without it only real adapters are seen.

#include "app/qttranslation.h"
#include "app/tavrik.h"
#include "link/hid/hidapibackend.h"
#include "sim/simbackend.h"
#include "sim/simcan.h"
#include "sim/simcanboot.h"
#include "sim/simi2c.h"
#include "sim/simspi.h"
#include "support/runfolder.h"

#include <QApplication>
#include <QScreen>
#include <QSplashScreen>
#include <QTranslator>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    runfolder::Set(runfolder::Locate(QCoreApplication::applicationDirPath()));
    QTranslator qtTexts;
    if (LoadQtTranslation(qtTexts))
        QCoreApplication::installTranslator(&qtTexts);

    std::unique_ptr<HidBackend> backend;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("--simulate") || arg.startsWith(QLatin1String("--simulate="))) {
            const QStringList choice = arg.section('=', 1).split(',');
            const QString name = choice.first();
            SimAdapter::Model model = SimAdapter::Model::Tavrik;
            if (!name.isEmpty() && !SimAdapter::modelByName(name, &model)) {
                std::fprintf(stderr, "tavrik: unknown model '%s' (tavrik, orvel or tavrik2)\n", qPrintable(name));
                return 2;
            }
            auto sim = std::make_unique<SimBackend>(model);
            if (choice.contains(QLatin1String("loader")))
                sim->adapter().app_version.clear();
            sim->adapter().function<SimSpi>()->boot_selected = choice.contains(QLatin1String("spiboot"));
            const SimBootChip *canChip = SimBootChip::byName("TVK-C2B");
            for (const QString &option : choice) {
                if (!option.startsWith(QLatin1String("boot=")))
                    continue;
                const SimBootChip *chip = SimBootChip::byName(option.mid(5).toLatin1());
                if (!chip) {
                    std::fprintf(stderr, "tavrik: unknown chip '%s'\n", qPrintable(option.mid(5)));
                    return 2;
                }
                sim->adapter().function<SimI2c>()->boot.setChip(*chip);
                sim->adapter().function<SimSpi>()->boot.setChip(*chip);
                canChip = chip;
            }
            if (choice.contains(QLatin1String("canboot")))
                sim->adapter().function<SimCan>()->setBootNode(std::make_unique<SimCanBootNode>(*canChip));
            backend = std::move(sim);
        } else {
            std::fprintf(
                stderr,
                "usage: tavrik [--simulate[=tavrik|orvel|tavrik2][,loader][,spiboot][,canboot][,boot=<chip>]]\n");
            return 2;
        }
    }
    if (!backend)
        backend = std::make_unique<HidapiBackend>();

    QPixmap picture(runfolder::FilePath(QStringLiteral("Images/Start.jpg")));
    QSplashScreen splash;
    if (!picture.isNull()) {
        const QSize screen = app.primaryScreen()->size() * 3 / 4;
        splash.setPixmap(picture.scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        splash.show();
    }
    app.processEvents();

    Tavrik window(backend.get());
    window.showMaximized();
    splash.finish(&window);
    return app.exec();
}
