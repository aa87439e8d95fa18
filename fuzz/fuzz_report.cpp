// The received-report reader and the router: a series of reports of any length and content
// handed to the link with any set of modules listening and any reply awaited. Every module
// reads what it was handed through the report's accessors, which must stay inside the report.

#include "fuzzcheck.h"
#include "link/hid/hidbackend.h"
#include "link/linkmodule.h"
#include "link/rcvdata.h"
#include "link/report.h"

#include <QTimer>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

class QuietDevice : public HidDevice
{
public:
    HidDeviceInfo info() const override { return {}; }
    QString send(const QByteArray &) override { return {}; }
    void setInputHandler(InputHandler) override {}
    void close() override {}
};

void Read(const Report &report)
{
    const QByteArray bytes = report.bytes();
    FUZZ_CHECK(report.textBytes().size() <= 64);
    FUZZ_CHECK(report.prefix().size() <= 2);
    const int count = report.dataCount();
    const QByteArray data = report.data();
    FUZZ_CHECK(count >= -1 && count <= 255);
    FUZZ_CHECK(count >= 0 || data.isEmpty());
    FUZZ_CHECK(data.size() <= count || data.isEmpty());
    FUZZ_CHECK(bytes.isEmpty() || data.isEmpty() || bytes.endsWith(data) || bytes.contains(data));
    (void)report.text();
}

const char *const Awaited[] = {"", "!V", "!M", "!D", "!R", "!W", "?D", "!C", "!U", "!E"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    FuzzedDataProvider input(data, size);
    QuietDevice device;
    RcvData link(&device);
    link.over_time1->stop();
    const quint32 listening = input.ConsumeIntegral<quint32>();
    int handled = 0;
    for (size_t m = 0; m < link.modules().size(); ++m) {
        LinkModule *module = link.modules()[m];
        module->flag.store(m < 32 && (listening >> m) & 1);
        QObject::connect(module, &LinkModule::received, [&handled](const Report &report) {
            Read(report);
            ++handled;
        });
    }
    link.command_type.set(Awaited[input.ConsumeIntegralInRange<size_t>(0, std::size(Awaited) - 1)]);
    while (input.remaining_bytes() > 0) {
        // Mostly whole reports, sometimes short or long ones.
        const size_t length = input.ConsumeBool() ? 65 : input.ConsumeIntegralInRange<size_t>(0, 80);
        const std::string bytes = input.ConsumeBytesAsString(length);
        const QByteArray report(bytes.data(), int(bytes.size()));
        Read(Report(report));
        link.SampleHandler(report);
    }
    link.DeliverPending();
    Read(Report::overTime());
    return 0;
}
