// Tavrik control program. Pictures, firmware files and chip maps are found in its run folder:
// the executable's own folder, or the installed data folder, whatever the working directory. With
// --simulate (options in sim/simoptions.h) simulated adapters are plugged in instead of the USB
// bus; without it only real adapters are seen. With --quit-when-shown the program ends as soon as
// its window has been drawn the first time, so that its start-up can be timed from outside.
//
// The window draws with the raster engine only (SkipGlIntegration). The splash picture is drawn
// at the size it is shown from the picture as decoded, and let go as soon as the window is up.
//
// The window follows the desktop's scale (its font DPI, or QT_SCALE_FACTOR): sizes are in
// device-independent pixels and pictures are drawn at the screen's resolution.

#include "app/glintegration.h"
#include "app/qttranslation.h"
#include "app/tavrik.h"
#include "link/hid/hidapibackend.h"
#include "session/runfolder.h"
#include "sim/simoptions.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QStyle>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {
const char QuitWhenShown[] = "--quit-when-shown";

// Quits the application's event loop after the first paint of a widget of `window`: the window is
// on the screen.
class QuitAfterFirstPaint : public QObject
{
public:
    explicit QuitAfterFirstPaint(QWidget *window) : window(window) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == window) {
            painted = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

    // The window was painted before the event loop ran (while the splash waited for it).
    bool painted = false;

private:
    QWidget *window;
};

// The start-up picture, drawn smoothly at the size it is shown straight from the picture as
// decoded: no scaled copy of it is kept beside the splash window's own buffer.
class Splash : public QSplashScreen
{
public:
    Splash(QImage picture, const QRect &shown) : picture(std::move(picture))
    {
        setAttribute(Qt::WA_OpaquePaintEvent); // the picture covers it whole
        setGeometry(shown);
    }

protected:
    void drawContents(QPainter *painter) override
    {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect(), picture);
    }

private:
    QImage picture;
};

// The start-up picture within three quarters of the screen, keeping its proportions, in the
// middle of the screen; none when the picture cannot be read.
std::unique_ptr<QSplashScreen> ShowSplash(const QScreen &screen)
{
    QImage picture(runfolder::FilePath(QStringLiteral("Images/Start.jpg")));
    const QSize shown = picture.size().scaled(screen.size() * 3 / 4, Qt::KeepAspectRatio);
    if (shown.isEmpty())
        return nullptr;
    auto splash = std::make_unique<Splash>(
        std::move(picture), QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, screen.geometry()));
    splash->show();
    QCoreApplication::processEvents();
    return splash;
}

void PrintUsage()
{
    std::fprintf(stderr, "%s       tavrik %s\n", SimulateUsage, QuitWhenShown);
}
} // namespace

int main(int argc, char *argv[])
{
    SkipGlIntegration();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    runfolder::Set(runfolder::Locate(QCoreApplication::applicationDirPath()));
    QTranslator qtTexts;
    if (LoadQtTranslation(qtTexts))
        QCoreApplication::installTranslator(&qtTexts);

    std::unique_ptr<HidBackend> backend;
    bool quit_when_shown = false;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg == QLatin1String(QuitWhenShown)) {
            quit_when_shown = true;
        } else if (arg == QLatin1String("--simulate") || arg.startsWith(QLatin1String("--simulate="))) {
            QString error;
            backend = SimulatedBackend(arg.section('=', 1), &error);
            if (!backend) {
                std::fprintf(stderr, "tavrik: %s\n", qPrintable(error));
                PrintUsage();
                return 2;
            }
        } else {
            PrintUsage();
            return 2;
        }
    }
    if (!backend)
        backend = std::make_unique<HidapiBackend>();

    std::unique_ptr<QSplashScreen> splash = ShowSplash(*app.primaryScreen());
    Tavrik window(backend.get());
    QuitAfterFirstPaint quitter(&window);
    if (quit_when_shown)
        app.installEventFilter(&quitter);
    if (window.RestoreGeometry()) {
        window.show();
    } else {
        window.resize(app.primaryScreen()->availableSize() * 3 / 4); // when it is not maximised
        window.showMaximized();
    }
    if (splash) {
        splash->finish(&window);
        splash.reset();
    }
    if (quit_when_shown && quitter.painted)
        return 0;
    return app.exec();
}
