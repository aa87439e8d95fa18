// Programming and verifying 1 MiB of the simulated NOR flash over the paced link (one report a
// millisecond each way, the chip's busy times on the steady clock), against the floor of the
// flash's command set: the replies the job cannot do without, a millisecond each, and the time
// the chip is busy erasing. The floor is counted from the commands, never from what the program
// happened to send. Prints the time, the floor and the ratio (goal at most 1.05).

#include "figure.h"
#include "link/hid/hidbackend.h"
#include "link/protocol.h"
#include "link/rcvdata.h"
#include "engines/memory/spiflashengine.h"
#include "sim/simbackend.h"
#include "sim/simspi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

// The link modules this file talks to.
constexpr ModuleHandle step_spi{"spi"};
constexpr ModuleHandle step_spiflash{"spiflash"};

namespace {
// Replies to one SPI transaction that writes `written` bytes and reads `read` back: "!W", a "!D"
// per data chunk, and the data reports (one for a status or identification, 52 bytes each for
// the data of a read).
qint64 Replies(int written, int read, int per_report)
{
    const qint64 chunks = (written + protocol::ChunkSize - 1) / protocol::ChunkSize;
    return 1 + chunks + (read + per_report - 1) / per_report;
}

// The floor of writing `size` bytes from 0 and reading them back, in milliseconds: the chip
// identified; for each erase unit a write enable, the erase, the chip's busy time and the status
// read that sees it done; for each page a write enable, the page program and one status read;
// the verify in requests of at most 0x50000 bytes, 52 bytes a data report.
double FloorMs(int size)
{
    using namespace spiflash;
    qint64 replies = Replies(1, 3, 3);
    double busy_ms = 0;
    for (const Erase &e : ErasePlan(0, size)) {
        replies += Replies(1, 0, 1) + Replies(4, 0, 1) + Replies(1, 1, 1);
        busy_ms += (e.opcode == Block64Erase   ? SimNorFlash::Block64EraseTime
                    : e.opcode == Block32Erase ? SimNorFlash::Block32EraseTime
                                               : SimNorFlash::SectorEraseTime)
                       .count();
    }
    for (int at = 0; at < size; at += PageSize)
        replies += Replies(1, 0, 1) + Replies(4 + qMin(PageSize, size - at), 0, 1) + Replies(1, 1, 1);
    for (int at = 0; at < size; at += ReadRequestMax)
        replies += Replies(4, qMin(ReadRequestMax, size - at), ReadReportBytes);
    return double(replies) + busy_ms;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int size = argc > 1 ? QByteArray(argv[1]).toInt() : 0x100000;
    const auto &id = SimAdapter::identity(SimAdapter::Model::Orvel);
    SimBackend backend(SimAdapter::Model::Orvel, SimBackend::Pace::FullSpeed);
    QString error;
    std::unique_ptr<HidDevice> device = backend.open(backend.enumerate(id.vendor_id, id.product_id).value(0), &error);
    if (!device) {
        std::printf("no simulated adapter: %s\n", qPrintable(error));
        return 1;
    }
    RcvData link(device.get());
    device->setInputHandler([&link](const QByteArray &r) { link.SampleHandler(r); });

    // Opens the bus as master, as the SPI page does.
    QEventLoop loop;
    link.flag(step_spi) = 1;
    QObject::connect(&link.module(step_spi), &LinkModule::received, &loop, [&loop](const Report &r) {
        if (r.startsWith("!M"))
            loop.quit();
    });
    link.SendData(link.GetSend(QByteArray("?M SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD2 \r\n")));
    loop.exec();
    link.flag(step_spi) = 0;
    link.flag(step_spiflash) = 1;

    SpiFlashEngine engine;
    engine.rcvClass = &link;
    qint64 reports = 0;
    QObject::connect(&link.module(step_spiflash), &LinkModule::received, &engine, [&](const Report &r) {
        ++reports;
        engine.DealData(r);
    });
    QObject::connect(&engine, &SpiFlashEngine::finished, &loop, &QEventLoop::quit);

    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 31 + (i >> 9));
    QElapsedTimer wall;
    wall.start();
    const QString refusal = engine.Write(SpiFlashEngine::WriteAtJob, 0, data, true);
    if (!refusal.isEmpty()) {
        std::printf("refused: %s\n", qPrintable(refusal));
        return 1;
    }
    bool ok = false;
    QObject::connect(&engine, &SpiFlashEngine::finished, [&ok](bool done) { ok = done; });
    loop.exec();
    const double seconds = wall.nsecsElapsed() / 1e9;
    const SimNorFlash &flash = backend.adapter().function<SimSpi>()->flash;
    const bool written = flash.memory().left(size) == data;

    const double floor = FloorMs(size) / 1000.0;
    std::printf("programmed and verified %d bytes: %s, flash %s\n", size, ok ? "succeeded" : "FAILED",
                written ? "holds the data" : "DIFFERS");
    std::printf("time %.2f s, %.1f KB/s; replies received %lld\n", seconds, size / 1024.0 / seconds, reports);
    std::printf("floor of the command set %.2f s; ratio %.3f (goal at most 1.05)\n", floor, seconds / floor);
    if (ok && written)
        bench::Figure("programming, SPI flash write and verify vs floor", seconds / floor, "x", bench::AtMost, 1.05);
    else
        bench::Failed("programming, SPI flash write and verify vs floor", "x", bench::AtMost, 1.05);
    device->close();
    return ok && written ? 0 : 1;
}
