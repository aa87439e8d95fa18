// The Intel HEX record decoder and the address placement behind both HEX readers: any text,
// record by record, with every data record placed after the extended address records before it.

#include "fuzzcheck.h"
#include "link/intelhex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = Bytes(data, size);
    intelhex::RecordReader reader(text);
    intelhex::AddressBase base;
    intelhex::Record record;
    int last_line = 0;
    while (reader.next(record)) {
        FUZZ_CHECK(record.line > last_line);
        last_line = record.line;
        FUZZ_CHECK(record.text >= text.constData() && record.text + record.text_size <= text.constData() + text.size());
        FUZZ_CHECK(record.text_size > 0 && record.text[0] == ':');
        FUZZ_CHECK(!record.checksum_ok || record.well_formed);
        if (!record.well_formed)
            continue;
        FUZZ_CHECK(record.bytes.size() >= intelhex::BytesAroundData);
        FUZZ_CHECK(record.dataSize() == quint8(record.bytes[0]));
        FUZZ_CHECK(!record.checksum_ok || intelhex::ByteSum(record.bytes.constData(), record.bytes.size()) == 0);
        if (base.follow(record) || record.type() != intelhex::DataRecord)
            continue;
        intelhex::DataRun runs[2];
        const int count = base.place(record, runs);
        FUZZ_CHECK(count == 1 || count == 2);
        int placed = 0;
        for (int r = 0; r < count; ++r) {
            FUZZ_CHECK(runs[r].offset == placed && runs[r].length >= 0);
            placed += runs[r].length;
        }
        FUZZ_CHECK(placed == record.dataSize());
    }
    return 0;
}
