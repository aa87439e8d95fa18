/*
 * Sets up the clock, the "HexFile" folder and the adapter's version before building the window on
 * the fault-plan bus. connect then opens the device and waits until sendcommand reaches 1.
 */
#include "simsession.h"

#include <QtTest>

SimSession::SimSession(SimAdapter::Model model, Firmware files, const std::optional<QString> &app,
                       SimBackend::Pace pace)
    : sim(model, pace)
{
    sim.setClock(clock);
    if (files == EmptyFolder)
        dir.makeHexFolder();
    else if (files == BuildFiles)
        dir.copyRunFolderFirmware();
    if (app)
        sim.adapter().app_version = *app;
    window = std::make_unique<Tavrik>(&bus);
}

void SimSession::connect()
{
    window->OpenDevice();
    QTRY_COMPARE(window->sendcommand, 1);
}
