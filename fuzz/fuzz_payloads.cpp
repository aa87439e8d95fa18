// The payload decoders of a data report: the terminals' received text (hex and each encoding,
// a character split over two reports included), the CAN frame record's cells, and the three
// streams (ADC groups, logic pen records, power monitor records). Each reads only what the
// report holds and only whole groups or records.

#include "buses/terminal.h"
#include "engines/buses/canprotocol.h"
#include "fuzzcheck.h"
#include "instruments/logicdata.h"
#include "instruments/oscdata.h"
#include "instruments/visensordata.h"
#include "link/report.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

void TerminalText(const Report &first, const Report &second, int encoding)
{
    static terminal::ReceiveDecoder decoder;
    decoder.setEncoding(terminal::Encoding(encoding));
    for (const Report *report : {&first, &second}) {
        const QByteArray bytes = report->data();
        FUZZ_CHECK(terminal::DisplayText(bytes, true).size() == 3 * bytes.size());
        FUZZ_CHECK(terminal::DisplayText(bytes, false).size() <= bytes.size());
        FUZZ_CHECK(!decoder.text(bytes, false).contains(QChar(0)));
    }
}

void Can(const Report &report)
{
    if (report.dataCount() != canprotocol::ReportedRecordSize)
        return;
    const QByteArray bytes = report.data();
    if (bytes.size() != canprotocol::ReportedRecordSize)
        return;
    for (int column = canprotocol::Direction; column < canprotocol::ColumnCount; ++column)
        (void)canprotocol::RecordCell(reinterpret_cast<const quint8 *>(bytes.constData()), column);
}

void Streams(const Report &report, int channels)
{
    const int count = report.dataCount();
    const int held = report.data().size();
    const int selected = ChannelCount(channels);
    const QByteArray adc = OscPayload(report, selected);
    const int group = 2 * selected;
    FUZZ_CHECK(adc.size() <= held && (group == 0 ? adc.isEmpty() : adc.size() % group == 0));
    FUZZ_CHECK(count >= 0 || adc.isEmpty());
    const std::vector<LogicRecord> logic = LogicRecords(report);
    FUZZ_CHECK(int(logic.size()) * 3 <= held);
    for (const LogicRecord &record : logic)
        FUZZ_CHECK(record.stamp >= 0 && record.stamp <= 65535);
    const std::vector<ViRecord> power = ViRecords(report);
    FUZZ_CHECK(int(power.size()) * 5 <= held);
    for (const ViRecord &record : power)
        FUZZ_CHECK(record.tenths < (1u << 24));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    FuzzedDataProvider input(data, size);
    const int encoding = input.ConsumeIntegralInRange<int>(0, 2);
    const int channels = input.ConsumeIntegralInRange<int>(0, 15);
    // Mostly the shape of a data report, so that the decoders see data; the rest as it comes.
    auto next = [&input] {
        std::string text = input.ConsumeRandomLengthString(64);
        if (text.size() >= 4 && (text[0] & 1))
            text.replace(0, 4, "?D 0");
        return Report(FullReport(QByteArray(text.data(), int(text.size()))));
    };
    const Report first = next();
    const Report second = next();
    TerminalText(first, second, encoding);
    Can(first);
    Streams(first, channels);
    Streams(Report(Bytes(data, size)), channels);
    return 0;
}
