// The bootloader programmers' target file reader: any file against a chip of two banks. An
// image it builds lies inside the banks, one piece per bank, each whole words, with the pages
// to erase inside the bank too.

#include "engines/bootloader/targetimage.h"
#include "fuzzcheck.h"

namespace {
ChipGeometry TwoBanks()
{
    ChipGeometry chip;
    chip.start_address_tarnmap = {0x08000000, 0x08020000};
    chip.startpage = {0, 64};
    chip.sumpagecount = {63, 127};
    chip.singlepagecount = 1024;
    return chip;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ChipGeometry chip = TwoBanks();
    QString error;
    const auto image = TargetImage::Load(FuzzFile(Bytes(data, size)), chip, error);
    FUZZ_CHECK(image.has_value() == error.isEmpty());
    if (!image)
        return 0;
    const int pieces = image->hex_buf.size();
    FUZZ_CHECK(pieces >= 1 && pieces <= 2);
    FUZZ_CHECK(image->HexStartAddress.size() == pieces && image->bank.size() == pieces && image->listlength.size() == pieces);
    qint64 sum = 0;
    for (int p = 0; p < pieces; ++p) {
        const int b = image->bank[p];
        FUZZ_CHECK(b >= 0 && b < 2 && (p == 0 || image->bank[p - 1] < b));
        bool ok = false;
        const qint64 start = image->HexStartAddress[p].toUInt(&ok, 16);
        FUZZ_CHECK(ok);
        const qint64 length = image->hex_buf[p].size();
        FUZZ_CHECK(length > 0 && length % 4 == 0 && length == image->listlength[p]);
        FUZZ_CHECK(start >= chip.windowStart(b) && start + length <= chip.windowEnd(b) + chip.singlepagecount);
        FUZZ_CHECK(image->checkvalue.value(p) == TargetImage::Crc32(image->hex_buf[p]));
        sum += length;
    }
    FUZZ_CHECK(sum == image->sumlistLength);
    const QByteArray &pages = image->ExtentstEraseBuffer;
    FUZZ_CHECK(!pages.isEmpty() && pages.size() % 2 == 0);
    for (int i = 0; i < pages.size(); i += 2) {
        const int page = quint8(pages[i]) << 8 | quint8(pages[i + 1]);
        FUZZ_CHECK(page >= 0 && page <= 127);
    }
    return 0;
}
