#pragma once
// The program on a simulated adapter, in a folder of its own: every reply passes a fault plan
// (it injects nothing until a test asks), and every prompt is recorded.

#include "app/tavrik.h"
#include "promptrecorder.h"
#include "scenario.h"
#include "sim/faultybackend.h"
#include "sim/simbackend.h"
#include "sim/simclock.h"

#include <memory>
#include <optional>

struct SimSession {
    // What the run folder's "HexFile" holds: no folder, an empty one, the build's firmware files.
    enum Firmware { NoFolder, EmptyFolder, BuildFiles };

    Workdir dir;
    PromptRecorder prompts;
    SimManualClock clock; // the adapter's chips take their time only when the test moves it on
    SimBackend sim;
    FaultPlan plan{3};
    FaultyBackend bus{&sim, &plan};
    std::unique_ptr<Tavrik> window;

    // `app`: the version the adapter runs (an empty one starts it in its loader; none keeps its own).
    explicit SimSession(SimAdapter::Model model = SimAdapter::Model::Orvel, Firmware files = EmptyFolder,
                        const std::optional<QString> &app = std::nullopt,
                        SimBackend::Pace pace = SimBackend::Pace::Immediate);

    // "打开设备", then waits until the pages are connected.
    void connect();
    bool shown(const char *text) const { return prompts.texts().contains(QString::fromUtf8(text)); }
};
