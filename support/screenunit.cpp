#include "support/screenunit.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

int ControlWidth()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int fromScreen = screen ? screen->geometry().height() / 11 : 98;
    // The widest texts on the buttons are five Chinese characters, with the button's margins.
    const int fromFont = QFontMetrics(QGuiApplication::font()).horizontalAdvance(QString(7, QChar(0x4E2D)));
    return qMax(fromScreen, fromFont);
}
