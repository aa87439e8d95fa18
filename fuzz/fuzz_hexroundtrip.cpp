// The HEX writer and reader together: pieces of any bytes at any places in a bank, written as
// a HEX text and read back, give the bank's piece from the lowest byte written to the highest,
// gaps and the word fill 0xFF.

#include "engines/bootloader/targetimage.h"
#include "fuzzcheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <map>

namespace {
// One bank of 1 MiB that crosses several 64 KiB boundaries.
constexpr quint32 BankStart = 0x0800F000;
constexpr int PageSize = 4096;
constexpr int Pages = 256;

ChipGeometry OneBank()
{
    ChipGeometry chip;
    chip.start_address_tarnmap = {BankStart};
    chip.startpage = {0};
    chip.sumpagecount = {Pages - 1};
    chip.singlepagecount = PageSize;
    return chip;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ChipGeometry chip = OneBank();
    FuzzedDataProvider input(data, size);
    QStringList starts;
    QList<QByteArray> pieces;
    std::map<quint32, quint8> written; // address → byte, the later piece winning nowhere: no overlap
    const int count = input.ConsumeIntegralInRange<int>(1, 4);
    quint32 next = BankStart + input.ConsumeIntegralInRange<quint32>(0, 0x20000);
    for (int p = 0; p < count && input.remaining_bytes() > 0; ++p) {
        const std::string bytes = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(1, 300));
        if (bytes.empty() || next + bytes.size() + 4 > BankStart + quint32(Pages * PageSize))
            break;
        starts << QStringLiteral("%1").arg(next, 8, 16, QLatin1Char('0')).toUpper();
        pieces << QByteArray(bytes.data(), int(bytes.size()));
        for (size_t i = 0; i < bytes.size(); ++i)
            written[next + quint32(i)] = quint8(bytes[i]);
        next += quint32(bytes.size()) + input.ConsumeIntegralInRange<quint32>(0, 0x11000);
    }
    if (pieces.isEmpty())
        return 0;
    const QString hex = TargetImage::GetHex(starts, pieces);
    FUZZ_CHECK(!hex.isEmpty());

    QString error;
    const auto image = TargetImage::Load(FuzzFile(hex.toLatin1(), QStringLiteral("roundtrip.hex")), chip, error);
    if (!image)
        std::fprintf(stderr, "refused: %s\n", qPrintable(error));
    FUZZ_CHECK(image.has_value());
    FUZZ_CHECK(image->hex_buf.size() == 1);
    const quint32 low = written.begin()->first;
    const quint32 high = written.rbegin()->first;
    QByteArray expected(int(high - low + 1), char(0xFF));
    for (const auto &[address, byte] : written)
        expected[int(address - low)] = char(byte);
    while (expected.size() % 4)
        expected.append(char(0xFF));
    FUZZ_CHECK(image->HexStartAddress[0].toUInt(nullptr, 16) == low);
    FUZZ_CHECK(image->hex_buf[0] == expected);
    return 0;
}
