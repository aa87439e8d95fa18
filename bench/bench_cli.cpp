// "tavrik-cli flash write" of 1 MiB on the paced simulated adapter (one report a millisecond
// each way), run as a process from start to exit, against the same job run by the flash engine
// in this process: the adapter opened, the SPI bus opened, the write with its verify. Both go
// through the same engine, so the program should cost no more than starting, the version check
// and closing the bus. Prints both times and the ratio (goal at most 1.05). Then the same job with
// --all on four simulated adapters, each paced on its own: they run side by side, so the whole
// run should take at most 1.2 times one adapter's.

#include "figure.h"
#include "engines/buses/spibus.h"
#include "engines/memory/spiflashengine.h"
#include "session/adaptersession.h"
#include "sim/simbackend.h"
#include "sim/simspi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

// The link modules this file talks to.
constexpr ModuleHandle step_spi{"spi"};
constexpr ModuleHandle step_spiflash{"spiflash"};

namespace {
QByteArray Pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 31 + (i >> 9));
    return data;
}

// The job in this process; seconds, or a negative number when it failed.
double InProcess(const QByteArray &data)
{
    QElapsedTimer wall;
    wall.start();
    SimBackend backend(SimAdapter::Model::Tavrik, SimBackend::Pace::FullSpeed);
    AdapterSession session(&backend);
    QString error;
    if (!session.OpenFirstAdapter(&error))
        return -1;
    RcvData &link = *session.rcvClass;
    QEventLoop loop;
    link.flag(step_spi) = 1;
    QObject::connect(&link.module(step_spi), &LinkModule::received, &loop, [&loop](const Report &r) {
        if (r.startsWith("!M"))
            loop.quit();
    });
    link.SendData(link.GetSend(SpiOpenLine(SpiSettings{})));
    loop.exec();
    link.flag(step_spi) = 0;
    link.flag(step_spiflash) = 1;
    SpiFlashEngine engine;
    engine.rcvClass = &link;
    QObject::connect(&link.module(step_spiflash), &LinkModule::received, &engine, &SpiFlashEngine::DealData);
    bool ok = false;
    QObject::connect(&engine, &SpiFlashEngine::finished, &loop, [&](bool done) {
        ok = done;
        loop.quit();
    });
    if (!engine.Write(SpiFlashEngine::WriteAtJob, 0, data, true).isEmpty())
        return -1;
    loop.exec();
    const double seconds = wall.nsecsElapsed() / 1e9;
    ok = ok && backend.adapter().function<SimSpi>()->flash.memory().left(data.size()) == data;
    return ok ? seconds : -1;
}

// The program as a process on `simulate` ("--simulate=..."), with `more` before the job;
// seconds, or a negative number when it failed.
double AsProcess(const QString &file, const QString &simulate = QStringLiteral("--simulate"),
                 const QStringList &more = {})
{
    QElapsedTimer wall;
    wall.start();
    QProcess process;
    process.start(QStringLiteral(TAVRIK_CLI), QStringList{simulate, "-q"} + more + QStringList{"flash", "write", file});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return wall.nsecsElapsed() / 1e9;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int size = argc > 1 ? QByteArray(argv[1]).toInt() : 0x100000;
    const QByteArray data = Pattern(size);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("image.bin")));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != size)
        return 1;
    file.close();

    const double engine = InProcess(data);
    const double program = AsProcess(file.fileName());
    if (engine < 0 || program < 0) {
        std::printf("flash write of %d bytes FAILED (engine %s, tavrik-cli %s)\n", size, engine < 0 ? "failed" : "ok",
                    program < 0 ? "failed" : "ok");
        bench::Failed("programming, tavrik-cli vs engine in process", "x", bench::AtMost, 1.05);
        return 1;
    }
    std::printf("flash write and verify of %d bytes on the paced simulated adapter\n", size);
    std::printf("engine in process %.2f s; tavrik-cli as a process %.2f s; ratio %.3f (goal at most 1.05)\n", engine,
                program, program / engine);
    bench::Figure("programming, tavrik-cli vs engine in process", program / engine, "x", bench::AtMost, 1.05);

    const double gang = AsProcess(file.fileName(), QStringLiteral("--simulate=tavrik*4"), {"--all"});
    if (gang < 0) {
        std::printf("--all on four adapters FAILED\n");
        bench::Failed("programming, tavrik-cli --all on four adapters vs one", "x", bench::AtMost, 1.2);
        return 1;
    }
    std::printf("the same job with --all on four adapters %.2f s; ratio to one adapter %.3f (goal at most 1.2)\n", gang,
                gang / program);
    bench::Figure("programming, tavrik-cli --all on four adapters vs one", gang / program, "x", bench::AtMost, 1.2);
    return 0;
}
