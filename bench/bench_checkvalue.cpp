// The firmware check value of a 1 MiB image against zlib's crc32 over the same bytes, measured
// in the same run. Goal: the check value at no less than half zlib's speed.
#include "link/hexfile.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr int ImageSize = 1 << 20;
constexpr int Passes = 200;
constexpr int Rounds = 5;

// The best of several rounds of Passes runs, in MiB per second. The results are folded into
// sink so that no run can be left out by the optimiser.
template <typename Function>
double throughput(Function run, quint32 &sink)
{
    double best_seconds = 0;
    for (int round = 0; round < Rounds; ++round) {
        const auto begin = std::chrono::steady_clock::now();
        for (int pass = 0; pass < Passes; ++pass)
            sink += run();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        if (round == 0 || elapsed.count() < best_seconds)
            best_seconds = elapsed.count();
    }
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

    quint32 sink = 0;
    const double ours = throughput([&] { return GetCheckValue(image); }, sink);
    const double zlib = throughput([&] { return quint32(crc32(0L, bytes, uInt(image.size()))); }, sink);

    std::printf("check value (GetCheckValue): %8.1f MiB/s\n", ours);
    std::printf("zlib crc32:                  %8.1f MiB/s\n", zlib);
    std::printf("ratio ours / zlib:           %8.2f (goal >= 0.50)\n", ours / zlib);
    std::printf("(fold %08x)\n", sink);
    return ours / zlib >= 0.5 ? 0 : 1;
}
