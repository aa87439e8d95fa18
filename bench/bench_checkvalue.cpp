// The firmware check value of a 1 MiB image against zlib's crc32 over the same bytes, measured
// in the same run. Goal: the check value at no less than half zlib's speed.
#include "figure.h"
#include "link/hexfile.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr int ImageSize = 1 << 20;
constexpr int Passes = 40;
constexpr int Rounds = 25;

// Seconds for Passes runs; the results are folded into sink so that no run can be left out.
template <typename Function> double seconds(Function run, quint32 &sink)
{
    const auto begin = std::chrono::steady_clock::now();
    for (int pass = 0; pass < Passes; ++pass)
        sink += run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double mibPerSecond(double best_seconds)
{
    return Passes * (ImageSize / double(1 << 20)) / best_seconds;
}

} // namespace

int main()
{
    QByteArray image(ImageSize, '\0');
    std::mt19937 generator(20240601);
    for (char &byte : image)
        byte = char(generator());
    const auto *bytes = reinterpret_cast<const Bytef *>(image.constData());

    // The two alternate round by round, and each keeps its best round, so that other work on the
    // machine weighs on both alike.
    quint32 sink = 0;
    double ours_best = 0, zlib_best = 0;
    for (int round = 0; round < Rounds; ++round) {
        const double ours_round = seconds([&] { return GetCheckValue(image); }, sink);
        const double zlib_round = seconds([&] { return quint32(crc32(0L, bytes, uInt(image.size()))); }, sink);
        if (round == 0 || ours_round < ours_best)
            ours_best = ours_round;
        if (round == 0 || zlib_round < zlib_best)
            zlib_best = zlib_round;
    }
    const double ours = mibPerSecond(ours_best);
    const double zlib = mibPerSecond(zlib_best);

    std::printf("check value (GetCheckValue): %8.1f MiB/s\n", ours);
    std::printf("zlib crc32:                  %8.1f MiB/s\n", zlib);
    std::printf("ratio ours / zlib:           %8.2f (goal >= 0.50)\n", ours / zlib);
    std::printf("(fold %08x)\n", sink);
    bench::Figure("check value, speed against zlib crc32", ours / zlib, "x", bench::AtLeast, 0.5);
    return ours / zlib >= 0.5 ? 0 : 1;
}
