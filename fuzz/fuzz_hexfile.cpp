// The adapter's firmware file reader and its check value: any file, any start address and
// flash size (a multiple of 4). The image never grows beyond the flash and is whole words.

#include "fuzzcheck.h"
#include "link/hexfile.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Start addresses near the usual ones, and sometimes anywhere.
    const quint32 start = input.ConsumeBool() ? quint32(input.ConsumeIntegralInRange<int>(0, 3)) * 0x4000 + 0x08000000
                                              : input.ConsumeIntegral<quint32>();
    const quint32 flash = quint32(input.ConsumeIntegralInRange<int>(0, 64 * 1024)) * 4;
    const std::string text = input.ConsumeRemainingBytesAsString();
    const HexImage image = GetHexData(FuzzFile(QByteArray(text.data(), int(text.size()))), start, flash);
    FUZZ_CHECK(image.error.isEmpty() || image.data.isEmpty());
    FUZZ_CHECK(quint32(image.data.size()) <= flash);
    FUZZ_CHECK(image.data.size() % 4 == 0);
    if (image.usable())
        (void)GetCheckValue(image.data);
    return 0;
}
