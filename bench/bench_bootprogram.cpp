// Programming and verifying a 64 KiB image over I2C on the simulated adapter paced like a
// full-speed link, compared with the floor of the loader's command set: the reports the job
// needs, at one report a millisecond each way, plus the time the target programs. The floor is
// counted from the image and the command set alone, not from what the engine sends.

#include "figure.h"
#include "link/rcvdata.h"
#include "engines/bootloader/bootengine.h"
#include "engines/bootloader/i2cboottransport.h"
#include "engines/bootloader/mytarnmap.h"
#include "sim/simbackend.h"
#include "sim/simi2c.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>

// The link module this file talks to.
constexpr ModuleHandle step_i2cboot{"i2cboot"};

namespace {
constexpr int ImageBytes = 64 * 1024;
constexpr int PacketSize = 256;

// The loader's frames, in bytes: an opcode (the code and its complement), an address (four
// bytes and their XOR), a count (N - 1 and its complement), a data frame of N bytes (N - 1, the
// bytes, their XOR).
constexpr int OpcodeFrameBytes = 2;
constexpr int AddressFrameBytes = 5;
constexpr int CountFrameBytes = 2;
constexpr int dataFrameBytes(int n)
{
    return n + 2;
}

// The adapter's side of the link: a block write goes in chunks of 48 bytes, read bytes come back
// 52 to a report.
constexpr int ChunkBytes = 48;
constexpr int ReadReportBytes = 52;

// Every exchange waits for its reply, so the replies set the pace. A frame of n bytes: its
// announcement ("!W"), one "!D" per chunk and the answer byte of its poll.
constexpr qint64 frameReplies(int n)
{
    return 1 + (n + ChunkBytes - 1) / ChunkBytes + 1;
}

// The packets of `bytes` bytes in packets of `packet` bytes.
QList<int> packets(int bytes, int packet)
{
    QList<int> lengths;
    for (int at = 0; at < bytes; at += packet)
        lengths << std::min(packet, bytes - at);
    return lengths;
}

// Programming: per packet an opcode, an address and a data frame.
qint64 programReplies(int bytes, int packet)
{
    qint64 replies = 0;
    for (int n : packets(bytes, packet))
        replies += frameReplies(OpcodeFrameBytes) + frameReplies(AddressFrameBytes) + frameReplies(dataFrameBytes(n));
    return replies;
}

// Verifying by reading back: per packet an opcode, an address and a count frame, then the
// packet's bytes in read reports.
qint64 verifyReplies(int bytes, int packet)
{
    qint64 replies = 0;
    for (int n : packets(bytes, packet))
        replies += frameReplies(OpcodeFrameBytes) + frameReplies(AddressFrameBytes) + frameReplies(CountFrameBytes) +
                   (n + ReadReportBytes - 1) / ReadReportBytes;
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
    link.flag(step_i2cboot) = 1;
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
    QObject::connect(&link.module(step_i2cboot), &LinkModule::received, &transport, &I2cBootTransport::DealData);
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
        bench::Failed("programming, I2C bootloader 64 KiB program+verify vs floor", "x");
        return 1;
    }

    const double busy = std::chrono::duration<double>(SimBootTarget::ProgramByteTime * ImageBytes).count();
    const double programFloor = programReplies(ImageBytes, PacketSize) / 1000.0 + busy;
    const double verifyFloor = verifyReplies(ImageBytes, PacketSize) / 1000.0;
    std::printf("64 KiB over I2C, packets of %d bytes, paced link (1 report/ms each way):\n", PacketSize);
    std::printf("           time     floor    ratio\n");
    std::printf("  program  %6.2f s  %6.2f s  %.2f\n", programSeconds, programFloor, programSeconds / programFloor);
    std::printf("  verify   %6.2f s  %6.2f s  %.2f\n", verifySeconds, verifyFloor, verifySeconds / verifyFloor);
    std::printf("  both     %6.2f s  %6.2f s  %.2f\n", programSeconds + verifySeconds, programFloor + verifyFloor,
                (programSeconds + verifySeconds) / (programFloor + verifyFloor));
    bench::Figure("programming, I2C bootloader 64 KiB program+verify vs floor",
                  (programSeconds + verifySeconds) / (programFloor + verifyFloor), "x");
    device->close();
    return 0;
}
