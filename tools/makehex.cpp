// makehex OUTPUT.hex START_ADDRESS_HEX SIZE_BYTES SEED [VERSION]
// Writes an Intel HEX firmware file of SIZE_BYTES pseudo-random bytes starting at
// START_ADDRESS_HEX: an extended linear address record ("04") at the start of every 64 KB
// segment the data touches (the first included), data records ("00") of 16 bytes that never
// cross a segment, and the end record ("01"). The same seed always gives the same file.
// With VERSION, the image carries the text "FWVER:" VERSION and a NUL at offset 0x200, where
// the simulated adapter finds the version of the firmware it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// xorshift32: small, fast and the same on every platform.
class Bytes
{
public:
    explicit Bytes(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    std::uint8_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return std::uint8_t(state >> 24);
    }

private:
    std::uint32_t state;
};

std::string recordLine(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t> &data)
{
    std::vector<std::uint8_t> bytes{std::uint8_t(data.size()), std::uint8_t(address >> 8), std::uint8_t(address & 0xFF),
                                    type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t byte : bytes)
        sum += byte;
    bytes.push_back(std::uint8_t(-sum));
    std::string line = ":";
    char digits[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        line += digits;
    }
    return line + "\n";
}

bool parseNumber(const char *text, int base, std::uint64_t &value)
{
    char *end = nullptr;
    value = std::strtoull(text, &end, base);
    return *text != '\0' && *end == '\0';
}

} // namespace

int main(int argc, char *argv[])
{
    std::uint64_t start = 0, size = 0, seed = 0;
    if ((argc != 5 && argc != 6) || !parseNumber(argv[2], 16, start) || !parseNumber(argv[3], 10, size) ||
        !parseNumber(argv[4], 10, seed) || start + size > 0x100000000ull) {
        std::fprintf(stderr, "usage: makehex OUTPUT.hex START_ADDRESS_HEX SIZE_BYTES SEED [VERSION]\n"
                             "  the data must end at or below 0x100000000\n");
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    Bytes content{std::uint32_t(seed)};
    std::vector<std::uint8_t> image(size);
    for (std::uint8_t &byte : image)
        byte = content.next();
    if (argc == 6) {
        const std::string marker = std::string("FWVER:") + argv[5];
        const std::size_t at = 0x200;
        for (std::size_t i = 0; i <= marker.size() && at + i < image.size(); ++i)
            image[at + i] = i < marker.size() ? std::uint8_t(marker[i]) : 0;
    }
    std::string text;
    std::uint64_t address = start;
    const std::uint64_t end = start + size;
    bool first = true;
    while (address < end) {
        const std::uint64_t segment_end = (address | 0xFFFF) + 1;
        if (first || address % 0x10000 == 0)
            text += recordLine(0x04, 0, {std::uint8_t(address >> 24), std::uint8_t(address >> 16)});
        first = false;
        std::uint64_t count = 16;
        if (count > end - address)
            count = end - address;
        if (count > segment_end - address)
            count = segment_end - address;
        const auto from = image.begin() + std::ptrdiff_t(address - start);
        const std::vector<std::uint8_t> data(from, from + std::ptrdiff_t(count));
        text += recordLine(0x00, std::uint16_t(address), data);
        address += count;
    }
    text += recordLine(0x01, 0, {});
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
