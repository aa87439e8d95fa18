// The programming jobs over and over on the simulated adapter (its clock moved on by every wait):
// a SPI flash write with verify, and the I2C bootloader's auto mode, 1,000 cycles each
// (TAVRIK_SOAK_CYCLES sets another count). Every cycle must succeed and leave the chip holding
// what was written, and resident memory must stay flat.

#include "engines/bootloader/bootengine.h"
#include "engines/bootloader/i2cboottransport.h"
#include "engines/bootloader/mytarnmap.h"
#include "engines/bootloader/targetimage.h"
#include "engines/memory/spiflashengine.h"
#include "link/rcvdata.h"
#include "scenario.h"
#include "sim/simbackend.h"
#include "sim/simi2c.h"
#include "sim/simspi.h"
#include "soakrun.h"

#include <QtTest>

#include <random>

// Keys for link.flag and link.module. Each test raises the flag of the step it drives, and its
// engine listens on that module's received signal.
constexpr ModuleHandle step_spi{"spi"};
constexpr ModuleHandle step_spiflash{"spiflash"};
constexpr ModuleHandle step_i2cboot{"i2cboot"};

namespace {

// Unset, non-numeric, zero or negative values give 1000. For example "50" gives 50 and "-3" gives
// 1000.
int Cycles()
{
    bool ok = false;
    const int cycles = qEnvironmentVariableIntValue("TAVRIK_SOAK_CYCLES", &ok);
    return ok && cycles > 0 ? cycles : 1000;
}

// A simulated adapter on a manual clock with its link, as the pages have it.
struct Bench {
    SimManualClock clock;
    SimBackend backend{SimAdapter::Model::Orvel, SimBackend::Pace::FullSpeed}; // its waits move the clock
    std::unique_ptr<HidDevice> device;
    std::unique_ptr<RcvData> link;

    // The clock is set before the device opens. The link is built before the input handler that
    // calls it is installed.
    Bench()
    {
        backend.setClock(clock);
        const auto &id = SimAdapter::identity(SimAdapter::Model::Orvel);
        QString error;
        device = backend.open(backend.enumerate(id.vendor_id, id.product_id).value(0), &error);
        link = std::make_unique<RcvData>(device.get());
        device->setInputHandler([this](const QByteArray &report) { link->SampleHandler(report); });
    }
    // The device is closed in the destructor body, before any member is destroyed (members go in
    // reverse order, link before device).
    ~Bench() { device->close(); }
};

// Resident memory every tenth of the run, as minutes of a soak.
void Sample(QList<SoakSample> &samples, const char *name, int cycle, int cycles)
{
    // The max avoids a zero step when there are fewer than ten cycles. With 1000 cycles it samples
    // at cycles 100, 200, … 1000, ten samples; with 5 cycles, every cycle.
    if (cycle % std::max(1, cycles / 10) != 0)
        return;
    // Sample numbers start at 1.
    samples.append({int(samples.size()) + 1, ResidentMb(), 0});
    std::printf("SOAK\t%s\tcycle %d\tresident %.1f MB\n", name, cycle, samples.last().resident_mb);
    // Flushing makes each line appear at once, even if the run later stalls.
    std::fflush(stdout);
}

} // namespace

class SoakJobs : public QObject
{
    Q_OBJECT
private slots:
    void flashWriteAndVerify()
    {
        Bench bench;
        RcvData &link = *bench.link;
        // The SPI setup line goes out under the spi flag; once its reply arrives, the flag moves
        // to spiflash so later replies reach the engine.
        link.flag(step_spi) = 1;
        QSignalSpy opened(&link.module(step_spi), &LinkModule::received);
        link.SendData(link.GetSend(QByteArray("?M SPI_NORMAL MSTRM CPHA0 CPOL0 NSSLL MLSTM BAUD2 \r\n")));
        QTRY_VERIFY(!opened.isEmpty());
        link.flag(step_spi) = 0;
        link.flag(step_spiflash) = 1;
        SpiFlashEngine engine;
        engine.rcvClass = &link;
        QObject::connect(&link.module(step_spiflash), &LinkModule::received, &engine, &SpiFlashEngine::DealData);
        QSignalSpy finished(&engine, &SpiFlashEngine::finished);
        // The simulated chip's memory is read directly to check each write against what was sent.
        const SimNorFlash &flash = bench.backend.adapter().function<SimSpi>()->flash;

        const int cycles = Cycles();
        QList<SoakSample> samples;
        // A fixed seed makes every run write the same bytes.
        std::mt19937 random(27);
        int lost = 0;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            // Three pages at a place that moves (across a sector's end every fourth time), new
            // bytes each time.
            const qint64 address = qint64(cycle % 64) * 4096 + 1024 * (cycle % 4) + 100;
            QByteArray data(768, '\0');
            for (char &c : data)
                c = char(random());
            // Clearing the spy makes first() this cycle's finished signal.
            finished.clear();
            QCOMPARE(engine.Write(SpiFlashEngine::WriteAtJob, address, data, true), QString());
            QVERIFY(finished.wait(30000));
            // A cycle counts as lost if the engine reports failure, or if the chip's bytes differ
            // even though it reports success.
            if (!finished.first().first().toBool() || flash.memory().mid(int(address), data.size()) != data)
                ++lost;
            Sample(samples, "flash", cycle, cycles);
        }
        std::printf("SOAK\tflash\t%d cycles of write and verify, %d lost\n", cycles, lost);
        QCOMPARE(lost, 0);
        // Resident memory over the samples must pass Flat with a 2.0 limit.
        QVERIFY(Flat("flash", samples, 2.0));
    }

    void bootloaderAutoMode()
    {
        Bench bench;
        RcvData &link = *bench.link;
        // The host map below repeats this chip: pages 0 to 15 at 0x08000000, 0x400-byte pages,
        // acknowledge byte 0x79.
        const SimBootChip chip{"soak", {{0, 15, 0x08000000}}, 0x400, 0x79, false, {}, std::chrono::milliseconds(5)};
        SimI2c &i2c = *bench.backend.adapter().function<SimI2c>();
        i2c.boot.setChip(chip);
        link.flag(step_i2cboot) = 1;

        MyTarnmap map;
        map.Name = QStringLiteral("soak");
        map.ACK = 0x79;
        map.PacketSize = 128;
        map.StartPages = {0};
        map.EndPages = {15};
        map.StartHexAddresses = {0x08000000};
        map.PageSize = 0x400;
        QTemporaryDir dir;
        // 700 random bytes fit within the first 0x400-byte page.
        QByteArray bytes(700, '\0');
        std::mt19937 random(27);
        for (char &c : bytes)
            c = char(random());
        const QString path = dir.filePath(QStringLiteral("image.hex"));
        QVERIFY(WriteFile(path, HexText(0x08000000, bytes)));
        QString error;
        // Load checks the image against the map's geometry and fills error when it refuses.
        const std::optional<TargetImage> image = TargetImage::Load(path, ChipGeometry::FromTarnmap(map), error);
        QVERIFY2(image, qPrintable(error));

        // The same open line is given to the transport and sent once below.
        const QByteArray open = "?M IIC_NORMAL MSTM ADD7 CLK400 SAD38 PU1 \r\n";
        I2cBootTransport transport(&link, open);
        QObject::connect(&link.module(step_i2cboot), &LinkModule::received, &transport, &I2cBootTransport::DealData);
        transport.setChip(map);
        BootEngine engine(&transport, BootEngine::Options{});
        engine.setChip(map.PacketSize, false);
        engine.setImage(image);
        link.SendData(link.GetSend(open));
        // The open line's reply gets 50 ms to come back before the engine starts.
        QTest::qWait(50);

        const int cycles = Cycles();
        QList<SoakSample> samples;
        int failures = 0;
        bool over = false;
        // A failure names its operation, or the transport's error (empty for a time-out).
        QObject::connect(&engine, &BootEngine::failed, [&](BootOperation operation) {
            ++failures;
            std::printf("SOAK\tboot auto\tcycle %d: operation %d failed\n", engine.cyclesDone() + 1, int(operation));
        });
        QObject::connect(&engine, &BootEngine::aborted, [&](const QString &error) {
            ++failures;
            std::printf("SOAK\tboot auto\tcycle %d: aborted (%s)\n", engine.cyclesDone() + 1,
                        error.isEmpty() ? "time-out" : qPrintable(error));
        });
        // done is the count of finished cycles, and finished marks the last one.
        QObject::connect(&engine, &BootEngine::cycleDone, [&](int done, bool finished) {
            Sample(samples, "boot auto", done, cycles);
            over = finished;
        });
        QVERIFY(engine.AutoBurn(cycles));
        // The wait ends at the last cycle or the first failure, so a failing run does not sit out
        // the hour.
        QTRY_VERIFY_WITH_TIMEOUT(over || failures > 0, 3600 * 1000);
        std::printf("SOAK\tboot auto\t%d cycles done, %d failures\n", engine.cyclesDone(), failures);
        QCOMPARE(failures, 0);
        QCOMPARE(engine.cyclesDone(), cycles);
        // After the last cycle, the target's memory must hold the image bytes.
        QCOMPARE(i2c.boot.target().memory(0x08000000, bytes.size()), bytes);
        QVERIFY(Flat("boot auto", samples, 2.0));
    }
};

QTEST_MAIN(SoakJobs)
#include "soak_jobs.moc"
