// Listing chip map folders: one large chip map with many banks (each bank's start page has its
// entry after all bank sections, the layout that costs most to look up), and a folder of
// ordinary chip maps as the chip button lists them.
// Goals: a chip map file reads at 5 MB/s or more, whatever its number of banks; a folder of
// 50 ordinary chip maps lists in under 50 ms.

#include "figure.h"
#include "engines/bootloader/mytarnmap.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

QByteArray product(int number)
{
    return QStringLiteral("[Product]\nName = TVK-%1\nPacketSize = 100\nACK = 79\nRESET = SOFTWARE\n"
                          "SOFTWARE_RESET_CODE = 12_34_A5\nRESET_DELAY_MS = 20\nGO_APP = 1\nCHECKSUM = CRC32\n")
        .arg(number)
        .toUtf8();
}

// A chip map of at least `bytes` bytes: one-page banks, then the entries of their start pages.
QByteArray manyBanks(int bytes)
{
    constexpr int BytesPerBank = 110;
    const int banks = bytes / BytesPerBank + 1;
    QByteArray sections = product(0);
    QByteArray entries;
    for (int b = 0; b < banks; ++b) {
        sections += QStringLiteral("[Bank%1]\nStartPage = %1\nEndPage = %1\n").arg(b).toUtf8();
        entries += QStringLiteral("[Page%1]\nName = Page%1\nIndex = %2\nAddress = %3\nSize = 400\n")
                       .arg(b)
                       .arg(b, 0, 16)
                       .arg(0x08000000 + b * 0x400, 8, 16, QLatin1Char('0'))
                       .toUtf8();
    }
    return sections + entries + "[End]\n";
}

QByteArray ordinary(int number)
{
    return product(number) + "[Bank1]\nStartPage = 0\nEndPage = 63\n[Bank2]\nStartPage = 64\nEndPage = 127\n"
                             "[Page0]\nName = Page0\nIndex = 0\nAddress = 08000000\nSize = 800\n"
                             "[Page64]\nName = Page64\nIndex = 40\nAddress = 08020000\nSize = 800\n[End]\n";
}

bool write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The best time of a few listings of the folder, in seconds; negative when a listing is wrong.
double bestListing(const QString &folder, int chips)
{
    constexpr int Runs = 3;
    double best = 1e9;
    for (int run = 0; run < Runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        const QList<MyTarnmap> list = GetTarnmapInfo(folder);
        const auto t1 = std::chrono::steady_clock::now();
        if (list.size() != chips)
            return -1;
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main()
{
    constexpr double GoalMBPerSecond = 5.0;
    constexpr double GoalFolderSeconds = 0.050;
    constexpr int OrdinaryChips = 50;
    bool met = true;

    for (const int kib : {211, 843}) {
        QTemporaryDir dir;
        const QByteArray text = manyBanks(kib * 1024);
        if (!write(dir.filePath(QStringLiteral("large.map")), text))
            return 1;
        const double seconds = bestListing(dir.path(), 1);
        if (seconds < 0) {
            std::printf("the %d KiB chip map was not listed\n", kib);
            return 1;
        }
        const double rate = double(text.size()) / 1e6 / seconds;
        std::printf("chip map of %d KiB (%d banks): %.1f ms, %.1f MB/s, %.1fx the goal of %.0f MB/s\n", kib,
                    text.count("[Bank"), seconds * 1000.0, rate, rate / GoalMBPerSecond, GoalMBPerSecond);
        const QByteArray name = "chip map read, " + QByteArray::number(kib) + " KiB";
        bench::Figure(name.constData(), rate, "MB/s", bench::AtLeast, GoalMBPerSecond);
        met = met && rate >= GoalMBPerSecond;
    }

    QTemporaryDir dir;
    for (int i = 0; i < OrdinaryChips; ++i)
        if (!write(dir.filePath(QStringLiteral("chip%1.map").arg(i)), ordinary(i)))
            return 1;
    const double seconds = bestListing(dir.path(), OrdinaryChips);
    if (seconds < 0) {
        std::printf("the folder of ordinary chip maps was not listed whole\n");
        return 1;
    }
    std::printf("folder of %d ordinary chip maps: %.2f ms, %.1fx under the goal of %.0f ms\n", OrdinaryChips,
                seconds * 1000.0, GoalFolderSeconds / seconds, GoalFolderSeconds * 1000.0);
    bench::Figure("chip map folder listing", seconds * 1000.0, "ms", bench::AtMost, GoalFolderSeconds * 1000.0);
    met = met && seconds <= GoalFolderSeconds;
    return met ? 0 : 2;
}
