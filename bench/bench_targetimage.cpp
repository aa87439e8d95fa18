// Reading a large target HEX file into image pieces: HEX text megabytes per second.
// Goal: at least 100 MB of HEX text per second.

#include "figure.h"
#include "engines/bootloader/targetimage.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

int main()
{
    // 16 << 20 is 16,777,216 bytes, the size of HEX text the data length below is sized to reach.
    constexpr qint64 TargetTextBytes = qint64(16) << 20;
    constexpr int PageSize = 1024;
    constexpr int Runs = 5;
    constexpr double GoalMBPerSecond = 100.0;

    // Data bytes whose HEX text (about 2.75 characters per byte) reaches 16 MiB.
    const int dataBytes = int(TargetTextBytes * 16 / 44) + 4096;
    QByteArray data(dataBytes, '\0');
    // The stride of 131 repeats every 256 bytes, and i >> 9 shifts the pattern by one every 512
    // bytes, so the file is not one repeated block.
    for (int i = 0; i < dataBytes; ++i)
        data[i] = char((i * 131 + (i >> 9)) & 0xFF);
    const quint32 start = 0x08000000;
    // One start address, as hex text, and one data block become the HEX text, then Latin-1 bytes
    // for the file.
    const QByteArray text = TargetImage::GetHex({QString::number(start, 16)}, {data}).toLatin1();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.hex"));
    QFile file(path);
    // A failed open or a short write ends with code 1 before anything is timed.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();

    // 16,777,216 × 16 / 44 + 4096 = 6,104,901 bytes fill 5,961 whole pages; the + 1 covers the
    // partial last page.
    const int pages = dataBytes / PageSize + 1;
    const ChipGeometry geometry{{start}, {0}, {pages - 1}, PageSize};

    double best = 1e9;
    for (int run = 0; run < Runs; ++run) {
        QString error;
        const auto t0 = std::chrono::steady_clock::now();
        const std::optional<TargetImage> image = TargetImage::Load(path, geometry, error);
        const auto t1 = std::chrono::steady_clock::now();
        // Only the data's length of the first piece is compared, so anything the piece holds past
        // the data is ignored.
        if (!image || image->hex_buf.first().left(dataBytes) != data) {
            std::printf("load failed: %s\n", qPrintable(error));
            return 1;
        }
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    const double mb = double(text.size()) / 1e6;
    const double rate = mb / best;
    std::printf(
        "target HEX read: %.1f MB of HEX text in %.1f ms (best of %d): %.0f MB/s, %.1fx the goal of %.0f MB/s\n", mb,
        best * 1000.0, Runs, rate, rate / GoalMBPerSecond, GoalMBPerSecond);
    bench::Figure("HEX read, target file", rate, "MB/s", bench::AtLeast, GoalMBPerSecond);
    // Code 2 for a missed goal stays apart from code 1 for a failed write or load.
    return rate >= GoalMBPerSecond ? 0 : 2;
}
