// Programming and verifying a 64 KiB image over CAN on the simulated adapter paced like a
// full-speed link, with a bootloader node of chip TVK-C32 on the bus, compared with the floor of
// the loader's command set: the reports the job needs at one report a millisecond each way, plus
// the time the node programs. The floor is counted from the image and the command set alone,
// not from what the engine sends.

#include "figure.h"
#include "link/rcvdata.h"
#include "engines/bootloader/bootengine.h"
#include "engines/bootloader/canboottransport.h"
#include "engines/bootloader/targetimage.h"
#include "sim/simbackend.h"
#include "sim/simcan.h"
#include "sim/simcanboot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

// The link module this file talks to.
constexpr ModuleHandle step_canboot{"canboot"};

namespace {

constexpr quint32 Flash = 0x08000000;
constexpr int ImageBytes = 64 * 1024;
constexpr int PacketSize = 128;

// The loader's frames, in bytes: an opcode (the code and its complement), an address or a length
// (four bytes and their XOR), a data frame of N bytes (N - 1, the bytes, their XOR).
constexpr int OpcodeFrameBytes = 2;
constexpr int AddressFrameBytes = 5;
constexpr int LengthFrameBytes = 5;
constexpr int dataFrameBytes(int n)
{
    return n + 2;
}
constexpr int CanDataBytes = 8; // a CAN frame's data

// The reports towards the host that a frame of n bytes needs: the "!W" of its announcement, for
// each CAN frame that carries it the "!D" and the echo of its record, and the node's answer.
// Towards the adapter it needs fewer ("?W" and one "?D" a record), so these set the pace.
constexpr qint64 frameReports(int n)
{
    return 1 + 2 * ((n + CanDataBytes - 1) / CanDataBytes) + 1;
}

// Programming: per packet an opcode, an address and a data frame.
qint64 programReports(int bytes, int packet)
{
    qint64 reports = 0;
    for (int at = 0; at < bytes; at += packet)
        reports += frameReports(OpcodeFrameBytes) + frameReports(AddressFrameBytes) +
                   frameReports(dataFrameBytes(std::min(packet, bytes - at)));
    return reports;
}

// Verifying the one piece by its CRC: an opcode, an address and a length frame, then the node's
// CRC answer.
constexpr qint64 VerifyReports =
    frameReports(OpcodeFrameBytes) + frameReports(AddressFrameBytes) + frameReports(LengthFrameBytes) + 1;

QByteArray hexText(const QByteArray &bytes)
{
    const auto record = [](quint8 type, quint16 address, const QByteArray &data) {
        QByteArray r;
        r.append(char(data.size()));
        r.append(char(address >> 8));
        r.append(char(address & 0xFF));
        r.append(char(type));
        r.append(data);
        quint8 sum = 0;
        for (char c : r)
            sum += quint8(c);
        r.append(char(quint8(-sum)));
        return ":" + r.toHex().toUpper() + "\n";
    };
    QByteArray text = record(0x04, 0, QByteArray::fromHex("0800"));
    for (int at = 0; at < bytes.size(); at += 16)
        text += record(0x00, quint16(at), bytes.mid(at, 16));
    return text + record(0x01, 0, {});
}

// Runs one operation of the engine to its end; false when it did not succeed.
bool run(BootEngine &engine, bool (BootEngine::*operation)())
{
    QEventLoop loop;
    bool ok = false;
    const auto done = [&](bool success) {
        ok = success;
        loop.quit();
    };
    const QMetaObject::Connection s = QObject::connect(&engine, &BootEngine::succeeded, [&] { done(true); });
    const QMetaObject::Connection f = QObject::connect(&engine, &BootEngine::failed, [&] { done(false); });
    const QMetaObject::Connection a = QObject::connect(&engine, &BootEngine::aborted, [&] { done(false); });
    QTimer::singleShot(300000, &loop, [&] { done(false); });
    if ((engine.*operation)())
        loop.exec();
    QObject::disconnect(s);
    QObject::disconnect(f);
    QObject::disconnect(a);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    SimBackend backend(SimAdapter::Model::Orvel, SimBackend::Pace::FullSpeed);
    auto node = std::make_unique<SimCanBootNode>(*SimBootChip::byName("TVK-C32"));
    SimCanBootNode *target = node.get();
    backend.adapter().function<SimCan>()->setBootNode(std::move(node));
    const SimAdapter::Identity &id = backend.adapter().identity();
    const QList<HidDeviceInfo> found = backend.enumerate(id.vendor_id, id.product_id);
    QString error;
    std::unique_ptr<HidDevice> device = found.isEmpty() ? nullptr : backend.open(found.first(), &error);
    if (!device) {
        std::printf("no simulated adapter: %s\n", qPrintable(error));
        return 1;
    }
    RcvData link(device.get());
    std::atomic<int> received{0};
    device->setInputHandler([&](const QByteArray &report) {
        ++received;
        link.SampleHandler(report);
    });

    CanBootTransport transport;
    transport.rcvClass = &link;
    transport.CAN_Prefix = QByteArray::fromHex("00000023010000");
    BootEngine::Options options;
    options.bus = BootBus::CAN;
    options.start_repeats = 0;
    options.interval_time = 50;
    options.crc_verify = true;
    BootEngine engine(&transport, options);
    QObject::connect(&link.module(step_canboot), &LinkModule::received, &transport, &CanBootTransport::DealData);

    // The CAN controller at the node's 1000 kbit/s on the 72 MHz clock.
    link.SendData(link.GetSend(QByteArray("?M CAN_NORMAL LBKMDIS SILMDIS BAUD721005 \r\n")));
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();
    link.flag(step_canboot) = 1;

    QByteArray bytes(ImageBytes, '\0');
    QRandomGenerator random(17);
    for (char &c : bytes)
        c = char(random.bounded(256));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("image.hex")));
    if (!file.open(QIODevice::WriteOnly) || file.write(hexText(bytes)) < 0)
        return 1;
    file.close();
    ChipGeometry geometry;
    geometry.start_address_tarnmap = {Flash};
    geometry.startpage = {0};
    geometry.sumpagecount = {31};
    geometry.singlepagecount = 0x800;
    const std::optional<TargetImage> image = TargetImage::Load(file.fileName(), geometry, error);
    if (!image) {
        std::printf("image refused: %s\n", qPrintable(error));
        return 1;
    }
    engine.setChip(PacketSize, false);
    engine.setImage(image);

    if (!run(engine, &BootEngine::StartBoot)) {
        std::printf("the node did not start\n");
        return 1;
    }
    received = 0;
    QElapsedTimer wall;
    wall.start();
    const bool programmed = run(engine, &BootEngine::Burn);
    const qint64 programMs = wall.elapsed();
    const bool verified = programmed && run(engine, &BootEngine::Verify);
    const qint64 totalMs = wall.elapsed();
    const bool written = target->target().memory(Flash, ImageBytes) == bytes;
    if (!programmed || !verified || !written) {
        std::printf("programming %s, verify %s, flash %s\n", programmed ? "done" : "FAILED",
                    verified ? "done" : "FAILED", written ? "as the image" : "DIFFERS");
        bench::Failed("programming, CAN bootloader 64 KiB program+verify vs floor", "x");
        return 1;
    }

    const double busy = std::chrono::duration<double, std::milli>(SimBootTarget::ProgramByteTime * ImageBytes).count();
    const double programFloor = double(programReports(ImageBytes, PacketSize)) + busy;
    const double verifyFloor = double(VerifyReports);
    const double programTime = double(programMs);
    const double verifyTime = double(totalMs - programMs);
    std::printf("64 KiB over CAN, packets of %d bytes, paced link (1 report/ms each way):\n", PacketSize);
    std::printf("           time       floor      ratio\n");
    std::printf("  program  %7.0f ms  %7.0f ms  %.2f\n", programTime, programFloor, programTime / programFloor);
    std::printf("  verify   %7.0f ms  %7.0f ms  %.2f\n", verifyTime, verifyFloor, verifyTime / verifyFloor);
    std::printf("  both     %7.0f ms  %7.0f ms  %.2f\n", double(totalMs), programFloor + verifyFloor,
                double(totalMs) / (programFloor + verifyFloor));
    std::printf("reports received: %d, the floor's %.0f\n", int(received),
                double(programReports(ImageBytes, PacketSize) + VerifyReports));
    bench::Figure("programming, CAN bootloader 64 KiB program+verify vs floor",
                  double(totalMs) / (programFloor + verifyFloor), "x");
    return 0;
}
