// Tavrik control program. Pictures, firmware files and chip maps are found in its run folder:
// the executable's own folder, or the installed data folder, whatever the working directory. With
// --simulate (options in sim/simoptions.h) simulated adapters are plugged in instead of the USB
// bus; without it only real adapters are seen.

#include "app/qttranslation.h"
#include "app/tavrik.h"
#include "link/hid/hidapibackend.h"
#include "sim/simoptions.h"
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
            QString error;
            backend = SimulatedBackend(arg.section('=', 1), &error);
            if (!backend) {
                std::fprintf(stderr, "tavrik: %s\n%s", qPrintable(error), SimulateUsage);
                return 2;
            }
        } else {
            std::fprintf(stderr, "%s", SimulateUsage);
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
    if (window.RestoreGeometry())
        window.show();
    else
        window.showMaximized();
    splash.finish(&window);
    return app.exec();
}
