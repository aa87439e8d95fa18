// Programming and verifying a 64 KiB image over I2C on the simulated adapter paced like a
// full-speed link, compared with what the link's pacing and the target's busy times alone
// need: one reply report per millisecond for every reply the exchanges cannot do without, plus
// the time the target programs.

#include "link/rcvdata.h"
#include "programmers/bootloader/bootengine.h"
#include "programmers/bootloader/i2cboottransport.h"
#include "programmers/bootloader/mytarnmap.h"
#include "sim/simbackend.h"
#include "sim/simi2c.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <random>

namespace {
constexpr int ImageBytes = 64 * 1024;
constexpr int PacketSize = 256;

// The reply reports an exchange cannot do without: "!W", one "!D" per chunk of 48 and the
// answer of a frame; one data report per 52 bytes read.
qint64 neededReplies(const QList<BootStep> &plan)
{
    qint64 replies = 0;
    for (const BootStep &step : plan) {
        if (step.kind == BootStep::Write)
            replies += 2 + (step.frame.bytes.size() + 47) / 48;
        else if (step.kind == BootStep::Answer)
            replies += 1;
        else
            replies += (step.count + 51) / 52;
    }
    return replies;
}

QByteArray hexText(quint32 address, const QByteArray &bytes)
{
    QByteArray text;
    const auto record = [&text](quint8 type, quint16 at, const QByteArray &data) {
        QByteArray r;
        r.append(char(data.size())).append(char(at >> 8)).append(char(at & 0xFF)).append(char(type)).append(data);
        quint8 sum = 0;
        for (char c : r)
            sum += quint8(c);
        r.append(char(quint8(-sum)));
        text += ":" + r.toHex().toUpper() + "\n";
    };
    quint32 upper = 0xFFFFFFFF;
    for (int at = 0; at < bytes.size(); at += 16) {
        const quint32 a = address + quint32(at);
        if (a >> 16 != upper) {
            upper = a >> 16;
            record(4, 0, QByteArray(1, char(upper >> 8)) + char(upper & 0xFF));
        }
        record(0, quint16(a), bytes.mid(at, 16));
    }
    record(1, 0, {});
    return text;
}

// Runs the event loop until the engine reports the end of its operation.
bool run(BootEngine &engine, const std::function<bool()> &operation)
{
    QEventLoop loop;
    bool ok = false;
    const auto c1 = QObject::connect(&engine, &BootEngine::succeeded, &loop, [&] {
        ok = true;
        loop.quit();
    });
    const auto c2 = QObject::connect(&engine, &BootEngine::failed, &loop, &QEventLoop::quit);
    const auto c3 = QObject::connect(&engine, &BootEngine::aborted, &loop, &QEventLoop::quit);
    if (operation())
        loop.exec();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QObject::disconnect(c3);
    return ok;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    SimBackend backend(SimAdapter::Model::Orvel, SimBackend::Pace::FullSpeed);
    const SimBootChip chip{"bench", {{0, 63, 0x08000000}}, 0x400, 0x79, false, {}, std::chrono::milliseconds(5)};
    backend.adapter().function<SimI2c>()->boot.setChip(chip);
    QString error;
    const QList<HidDeviceInfo> found = backend.enumerate(0x30CC, 0xAE01);
    std::unique_ptr<HidDevice> device = backend.open(found.value(0), &error);
    if (!device) {
        std::printf("no simulated adapter: %s\n", qPrintable(error));
        return 1;
    }
    RcvData link(device.get());
    link.step_i2cboot = 1;
    device->setInputHandler([&link](const QByteArray &report) { link.SampleHandler(report); });

    MyTarnmap map;
    map.Name = QStringLiteral("bench");
    map.ACK = 0x79;
    map.PacketSize = PacketSize;
    map.StartPages = {0};
    map.EndPages = {63};
    map.StartHexAddresses = {0x08000000};
    map.PageSize = 0x400;

    QTemporaryDir dir;
    QByteArray bytes(ImageBytes, 0);
    std::mt19937 random(7);
    for (char &c : bytes)
        c = char(random());
    QFile file(dir.filePath(QStringLiteral("image.hex")));
    if (!file.open(QIODevice::WriteOnly) || file.write(hexText(0x08000000, bytes)) < 0)
        return 1;
    file.close();
    const std::optional<TargetImage> image = TargetImage::Load(file.fileName(), ChipGeometry::FromTarnmap(map), error);
    if (!image) {
        std::printf("image refused: %s\n", qPrintable(error));
        return 1;
    }

    const QByteArray open = "?M IIC_NORMAL MSTM ADD7 CLK400 SAD38 PU1 \r\n";
    I2cBootTransport transport(&link, open);
    QObject::connect(&link, &RcvData::signal_i2cboot, &transport, &I2cBootTransport::DealData);
    transport.setChip(map);
    BootEngine engine(&transport, BootEngine::Options{});
    engine.setChip(PacketSize, false);
    engine.setImage(image);

    link.SendData(link.GetSend(open));
    QEventLoop settle;
    QTimer::singleShot(50, &settle, &QEventLoop::quit);
    settle.exec();
    if (!run(engine, [&] { return engine.StartBoot(); }) || !run(engine, [&] { return engine.Erase(); })) {
        std::printf("start or erase failed\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    const bool programmed = run(engine, [&] { return engine.Burn(); });
    const double programSeconds = clock.nsecsElapsed() / 1e9;
    clock.restart();
    const bool verified = programmed && run(engine, [&] { return engine.Verify(); });
    const double verifySeconds = clock.nsecsElapsed() / 1e9;
    if (!verified) {
        std::printf("programming or verifying failed\n");
        return 1;
    }

    const double busy = std::chrono::duration<double>(SimBootTarget::ProgramByteTime * ImageBytes).count();
    const double programNeeded = neededReplies(BootEngine::ProgramPlan(*image, PacketSize)) / 1000.0 + busy;
    const double verifyNeeded =
        neededReplies(BootEngine::ReadPlan(*image, PacketSize, BootOperation::Verify)) / 1000.0;
    std::printf("64 KiB over I2C, packets of %d bytes, paced link (1 report/ms):\n", PacketSize);
    std::printf("  program: %.2f s, pacing and busy times alone %.2f s, ratio %.2f\n", programSeconds, programNeeded,
                programSeconds / programNeeded);
    std::printf("  verify:  %.2f s, pacing alone %.2f s, ratio %.2f\n", verifySeconds, verifyNeeded,
                verifySeconds / verifyNeeded);
    std::printf("  both:    %.2f s, ratio %.2f\n", programSeconds + verifySeconds,
                (programSeconds + verifySeconds) / (programNeeded + verifyNeeded));
    device->close();
    return 0;
}
