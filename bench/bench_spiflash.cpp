// Programming and verifying 1 MiB of the simulated NOR flash over the paced link (one report a
// millisecond each way, the chip's busy times on the steady clock), against what the link and
// the chip alone need: every report the run received takes the link a millisecond, whatever the
// program does. Prints the time, the rate and the ratio, and the chip's busy time within it.

#include "link/hid/hidbackend.h"
#include "link/rcvdata.h"
#include "programmers/memory/spiflashengine.h"
#include "sim/simbackend.h"
#include "sim/simspi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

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
    link.step_spi = 1;
    QObject::connect(&link, &RcvData::signal_spi, &loop, [&loop](const Report &r) {
        if (r.startsWith("!M"))
            loop.quit();
    });
    link.SendData(link.GetSend(QByteArray("?M SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD2 \r\n")));
    loop.exec();
    link.step_spi = 0;
    link.step_spiflash = 1;

    SpiFlashEngine engine;
    engine.rcvClass = &link;
    qint64 reports = 0;
    QObject::connect(&link, &RcvData::signal_spiflash, &engine, [&](const Report &r) {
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
    const bool written = flash.memory.left(size) == data;

    // The chip's busy time: one program per page and the erases of the plan.
    double busy = double(size / spiflash::PageSize) * SimNorFlash::ProgramTime.count() / 1e6;
    for (const spiflash::Erase &e : spiflash::ErasePlan(0, size)) {
        busy += (e.opcode == spiflash::Block64Erase   ? SimNorFlash::Block64EraseTime
                 : e.opcode == spiflash::Block32Erase ? SimNorFlash::Block32EraseTime
                                                      : SimNorFlash::SectorEraseTime)
                    .count() /
                1e3;
    }
    // The same number of reports on the same link with the least a host can do: status reads
    // back to back, each request sent the moment its reply is in.
    link.step_spiflash = 0;
    link.step_spi = 1;
    qint64 baseline_reports = 0;
    const QByteArray poll = link.GetSend(QByteArray("?WR 0 0 1 1 \r\n"));
    const QByteArray chunk = link.GetSend(QByteArray("?D 0 1 \r\n"), QByteArray("\x05\x05", 2));
    QObject::connect(&link, &RcvData::signal_spi, &loop, [&](const Report &r) {
        if (++baseline_reports >= reports)
            return loop.quit();
        if (r.startsWith("!W"))
            link.SendData(chunk);
        else if (r.startsWith("?D"))
            link.SendData(poll);
    });
    QElapsedTimer base;
    base.start();
    link.SendData(poll);
    loop.exec();
    const double baseline = base.nsecsElapsed() / 1e9;

    const double needed = reports / 1000.0;
    std::printf("programmed and verified %d bytes: %s, flash %s\n", size, ok ? "succeeded" : "FAILED",
                written ? "holds the data" : "DIFFERS");
    std::printf("time %.2f s, %.1f KB/s\n", seconds, size / 1024.0 / seconds);
    std::printf("reports received %lld: the link needs %.2f s (chip busy %.2f s of it)\n", reports, needed, busy);
    std::printf("ratio %.3f to the nominal pace (goal at most 1.05)\n", seconds / needed);
    std::printf("the same number of bare status reads on this link: %.2f s; ratio %.3f to it\n", baseline,
                seconds / baseline);
    device->close();
    return ok && written ? 0 : 1;
}
