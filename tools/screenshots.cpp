// Takes pictures of every page and dialog of the program, as the user sees them on a simulated
// adapter, for the manual and for looking over the layout at each scale:
//   takescreenshots RUN_FOLDER OUTPUT_FOLDER
// The window runs in a folder of its own (the run folder's pictures, firmware and chip maps
// linked into it, the settings file new), so the pictures never depend on what a developer's own
// runs remembered. Runs offscreen unless QT_QPA_PLATFORM says otherwise; QT_SCALE_FACTOR sets the
// scale. A page or dialog that cannot be reached stops the tool with its name.

#include "app/lefttabwidget.h"
#include "app/tavrik.h"
#include "buses/can.h"
#include "buses/i2c.h"
#include "buses/spi.h"
#include "instruments/visensor.h"
#include "session/runfolder.h"
#include "sim/simbackend.h"
#include "support/prompts.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

QDir output;
QSet<QWidget *> shot_dialogs;

[[noreturn]] void Fail(const QString &text)
{
    std::fprintf(stderr, "screenshots: %s\n", qPrintable(text));
    std::exit(1);
}

void Settle(int milliseconds = 30)
{
    QElapsedTimer timer;
    timer.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (timer.elapsed() < milliseconds);
}

void WaitFor(const QString &what, const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000)
            Fail(QStringLiteral("gave up waiting for %1").arg(what));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void Shoot(QWidget &widget, const QString &name)
{
    widget.show();
    Settle();
    const QString file = output.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(file))
        Fail(QStringLiteral("cannot write %1").arg(file));
}

QString Name(const QObject &object)
{
    return QString::fromLatin1(object.metaObject()->className()).toLower();
}

// Answers every question with "no" and shows the program's own modal dialogs long enough to
// take their picture.
class ShotPrompts : public Prompts
{
public:
    QString prefix; // names the pictures of the dialogs shown through exec
    void message(QMessageBox::Icon, const QString &, const QString &text, QWidget *) override
    {
        std::fprintf(stderr, "screenshots: the program said \"%s\"\n", qPrintable(text));
    }
    QMessageBox::StandardButton question(const QString &, const QString &, QMessageBox::StandardButtons,
                                         QWidget *) override
    {
        return QMessageBox::No;
    }
    void timedMessage(QMessageBox::Icon icon, const QString &title, const QString &text, int,
                      QWidget *parent) override
    {
        message(icon, title, text, parent);
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QStringList openFileNames(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileChoice(QWidget *, const QString &, const QString &, const QString &, QString *) override
    {
        return {};
    }
    QColor color(const QColor &initial, QWidget *, const QString &) override { return initial; }
    bool openDocument(const QString &) override { return false; }
    int exec(QDialog &dialog) override
    {
        Shoot(dialog, prefix + Name(dialog));
        dialog.hide();
        return QDialog::Rejected;
    }
};

// The dialogs that `action` shows (modeless ones stay up), each taken and then closed as the
// user closes them.
void ShootDialogsOf(const QString &page, const std::function<void()> &action)
{
    action();
    Settle();
    QList<QDialog *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && !shot_dialogs.contains(dialog))
            shown << dialog;
    }
    if (shown.isEmpty())
        Fail(QStringLiteral("no dialog came up on the %1 page").arg(page));
    for (QDialog *dialog : shown) {
        shot_dialogs.insert(dialog);
        Shoot(*dialog, page + '-' + Name(*dialog));
        dialog->close();
    }
    Settle();
}

template <class Page> Page *ShowPage(Tavrik &window)
{
    for (int row = 0; row < window.pages.size(); ++row) {
        if (auto *page = qobject_cast<Page *>(window.pages[row])) {
            window.tabWidget->list->setCurrentRow(row);
            Settle();
            return page;
        }
    }
    Fail(QStringLiteral("the window has no page %1").arg(QString::fromLatin1(Page::staticMetaObject.className())));
}

// Opens the bus page, takes the programmer windows it offers, closes the bus.
void ShootProgrammers(MasterSlavePage &page)
{
    const QString name = Name(page);
    page.open_button->click();
    WaitFor(name + QStringLiteral(" open"), [&] { return page.programmer_buttons.value(0) &&
                                                         page.programmer_buttons[0]->isEnabled(); });
    for (QPushButton *button : page.programmer_buttons)
        ShootDialogsOf(name, [button] { button->click(); });
    page.open_button->click();
    WaitFor(name + QStringLiteral(" closed"), [&] { return !page.programmer_buttons[0]->isEnabled(); });
}

} // namespace

// Remarks that say nothing about the program: the offscreen platform's about window hints and
// the runtime folder, and the plots' about drawing while their page has no size yet.
void Messages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    static const char *const quiet[] = {"propagateSizeHints", "XDG_RUNTIME_DIR", "Paint device returned engine == 0",
                                        "Painter must be active", "paint buffer returned inactive painter"};
    for (const char *remark : quiet) {
        if (text.contains(QLatin1String(remark)))
            return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

int main(int argc, char *argv[])
{
    qInstallMessageHandler(Messages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2)
        Fail(QStringLiteral("usage: takescreenshots RUN_FOLDER OUTPUT_FOLDER"));
    const QDir run(args[0]);
    output.setPath(args[1]);
    if (!output.mkpath(QStringLiteral(".")))
        Fail(QStringLiteral("cannot make %1").arg(args[1]));

    QTemporaryDir folder;
    for (const char *entry : {"Images", "HexFile", "products", "driver"}) {
        const QString name = QString::fromLatin1(entry);
        if (!QFile::link(run.absoluteFilePath(name), QDir(folder.path()).filePath(name)))
            Fail(QStringLiteral("cannot link %1 of %2").arg(name, run.path()));
    }
    runfolder::Set(folder.path());

    ShotPrompts prompts;
    Prompts::install(&prompts);
    SimBackend sim(SimAdapter::Model::Tavrik, SimBackend::Pace::Immediate);
    {
        Tavrik window(&sim);
        window.resize(window.minimumSizeHint().expandedTo(QSize(1100, 720)));
        Shoot(window, QStringLiteral("window-unconnected"));

        window.OpenDevice();
        WaitFor(QStringLiteral("the adapter"), [&] { return window.sendcommand == 1; });
        Settle(100);
        for (int row = 0; row < window.pages.size(); ++row) {
            window.tabWidget->list->setCurrentRow(row);
            Shoot(window, QStringLiteral("page-") + Name(*window.pages[row]));
        }

        prompts.prefix = QStringLiteral("window-");
        for (QAction *action : {window.voltage_action, window.pin_action, window.about_action})
            action->trigger();

        ShootProgrammers(*ShowPage<I2C>(window));
        ShootProgrammers(*ShowPage<SPI>(window));
        CAN *can = ShowPage<CAN>(window);
        ShootDialogsOf(QStringLiteral("can"), [can] { can->baud_button->click(); });
        can->open_button->click();
        WaitFor(QStringLiteral("can open"), [can] { return can->boot_button->isEnabled(); });
        QTest::keyClicks(can->id_edit, QStringLiteral("123"));
        ShootDialogsOf(QStringLiteral("can"), [can] { can->boot_button->click(); });
        can->open_button->click();
        WaitFor(QStringLiteral("can closed"), [can] { return !can->boot_button->isEnabled(); });
        VIsensor *power = ShowPage<VIsensor>(window);
        ShootDialogsOf(QStringLiteral("visensor"), [power] { power->analyze_button->click(); });

        window.action_close();
        Settle();
    }
    Prompts::install(nullptr);
    return 0;
}
