#pragma once
// The program draws with the raster engine only. Qt's X11 GL integration maps the system's whole
// GL stack (some 50 MB, and much of the start-up time), so it is not loaded unless the user names
// one in QT_XCB_GL_INTEGRATION. Call before the application object is made.

#include <QByteArray>
#include <QtGlobal>

inline void SkipGlIntegration()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}
