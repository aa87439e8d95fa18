#include "support/screenunit.h"

#include <QGuiApplication>
#include <QScreen>

int ControlWidth()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() / 11 : 98;
}
