// tavrik-cli: one chip job through a Tavrik adapter per call, on the same engines as the window,
// with an exit code a script can trust (see --help).

#include "cli/cliprogram.h"
#include "session/runfolder.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The window's data folder and run folder: the same settings file, firmware and chip maps.
    QCoreApplication::setApplicationName(QStringLiteral("tavrik"));
    runfolder::Set(runfolder::Locate(QCoreApplication::applicationDirPath()));
    CliProgram program;
    const int code = program.start(app.arguments().mid(1));
    if (code >= 0)
        return code;
    return app.exec();
}
