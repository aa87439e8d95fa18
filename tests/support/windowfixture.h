#pragma once
// The main window on a bus of fake adapters, in a folder of its own, with every prompt recorded.

#include "app/tavrik.h"
#include "fakedevice.h"
#include "promptrecorder.h"
#include "scenario.h"

#include <memory>

struct WindowFixture {
    Workdir dir;
    PromptRecorder prompts;
    FakeBackend bus;
    std::unique_ptr<Tavrik> window;

    // `hex_folder`: make an empty "HexFile" folder, so that the firmware check connects at once.
    explicit WindowFixture(bool hex_folder);

    // "打开设备" on the fake bus, one "?V" poll, and `reply` as the adapter's answer.
    FakeDevice &answerVersion(const QByteArray &reply);
};
