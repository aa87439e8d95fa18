/*
 * Builds one tab per entry of pinPictures. Each tab is a centred label showing the picture from
 * the run folder, scaled to fit half the primary screen (800 × 600 without one) with its
 * proportions kept.
 */
#include "app/pinsshow.h"

#include "session/runfolder.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
struct PinPicture {
    const char *tab;
    const char *path;
};
const PinPicture pinPictures[] = {
    {"Tavrik", "Images/Tavrik.jpg"},
    {"Orvel_mini", "Images/Orvel_mini.jpg"},
    {"TAVRIK2", "Images/TAVRIK2.jpg"},
};
} // namespace

PinsShow::PinsShow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("管脚定义"));
    tabs = new QTabWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    QSize bound(800, 600);
    if (const QScreen *screen = QApplication::primaryScreen())
        bound = screen->geometry().size() / 2;
    for (const PinPicture &p : pinPictures) {
        auto *label = new QLabel(tabs);
        label->setAlignment(Qt::AlignCenter);
        const QPixmap picture(runfolder::FilePath(QString::fromLatin1(p.path)));
        // A picture that cannot be read leaves its tab empty rather than dropping the tab.
        if (!picture.isNull())
            label->setPixmap(picture.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        tabs->addTab(label, QString::fromLatin1(p.tab));
    }
    tabs->setCurrentIndex(0);
}
