/*
 * Prepares the folder and builds the window on the fake bus. answerVersion drives one "?V"
 * exchange with the fake device opened last.
 */
#include "windowfixture.h"

WindowFixture::WindowFixture(bool hex_folder)
{
    if (hex_folder)
        dir.makeHexFolder();
    window = std::make_unique<Tavrik>(&bus);
}

FakeDevice &WindowFixture::answerVersion(const QByteArray &reply)
{
    window->OpenDevice();
    FakeDevice &device = *bus.last_opened;
    window->session->Send_V_Command();
    device.receive(reply);
    return device;
}
