#pragma once
// A function page on a link to a fake adapter: what the page sends is recorded, what the test
// delivers reaches the page's DealData at once, and every prompt is recorded.

#include "fakedevice.h"
#include "link/rcvdata.h"
#include "pages/linknotices.h"
#include "pages/modulepage.h"
#include "promptrecorder.h"

#include <QTimer>

template <typename Page> struct PageFixture {
    PromptRecorder prompts;
    FakeDevice device;
    RcvData link{&device};
    Page page;

    explicit PageFixture(ModuleHandle module)
    {
        ShowLinkNotices(link);
        link.StopReplyWatch();
        device.setInputHandler([this](const QByteArray &report) { link.SampleHandler(report); });
        page.rcvClass = &link;
        QObject::connect(&link.module(module), &LinkModule::received, &page, &ModulePage::DealData);
        page.start_init();
    }

    QByteArray lastLine() const { return device.lines().value(device.lines().size() - 1); }
    int sentCount() const { return device.sent.size(); }
};
