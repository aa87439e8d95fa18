// Writing the simulated EEPROM over the paced link (one report a millisecond each way, the
// chip's write cycles on the steady clock), against the floor of the chip's command set: the
// replies the job cannot do without, a millisecond each, and one write cycle per page written.
// The floor is counted from the commands, never from what the program happened to send. Each
// job runs several times; prints the median time, the floor and the ratio (goal at most 2).

#include "figure.h"
#include "link/hid/hidbackend.h"
#include "link/protocol.h"
#include "link/rcvdata.h"
#include "engines/memory/eepromjob.h"
#include "sim/simbackend.h"
#include "sim/simi2c.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <vector>

// The link modules this file talks to.
constexpr ModuleHandle step_i2c{"i2c"};
constexpr ModuleHandle step_i2ceeprom{"i2ceeprom"};

namespace {
constexpr const char *OpenLine = "?M IIC_NORMAL MSTM ADD7 CLK400 SAD50 PU1 \r\n";

// The floor of writing `length` bytes from `address` of `chip` (and reading them back), in
// milliseconds: per page written "!W" and a "!D" per chunk of its word address and data, then
// the chip's write cycle; per block of 16 read back "!W", "!D" and its data report; a reopen
// of the bus ("!M") for each further block of a chip with block bits, and one back at the end.
double FloorMs(const eeprom::Chip &chip, int address, int length, bool verify)
{
    qint64 replies = 0;
    double cycles_ms = 0;
    int open = 0; // the block the bus is open on
    const auto visit = [&](int at) {
        const int block = chip.block_bits > 0 ? at / 256 : 0;
        if (block != open)
            ++replies;
        open = block;
    };
    for (int at = address; at < address + length;) {
        const int count = qMin(chip.page_size - at % chip.page_size, address + length - at);
        visit(at);
        replies += 1 + (chip.address_bytes + count + protocol::ChunkSize - 1) / protocol::ChunkSize;
        cycles_ms += chip.write_cycle_ms;
        at += count;
    }
    for (int at = address; verify && at < address + length; at += 16) {
        visit(at);
        replies += 3;
    }
    visit(0);
    return double(replies) + cycles_ms;
}

const eeprom::Chip &ChipNamed(const char *name)
{
    for (const eeprom::Chip &c : eeprom::chips) {
        if (qstrcmp(c.name, name) == 0)
            return c;
    }
    return eeprom::chips[eeprom::DefaultChip];
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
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
    SimEeprom &sim_chip = backend.adapter().function<SimI2c>()->eeprom;

    // Opens the bus as master, as the I2C page does.
    QEventLoop loop;
    link.flag(step_i2c) = 1;
    QObject::connect(&link.module(step_i2c), &LinkModule::received, &loop, [&loop](const Report &r) {
        if (r.startsWith("!M"))
            loop.quit();
    });
    link.SendData(link.GetSend(QByteArray(OpenLine)));
    loop.exec();
    link.flag(step_i2c) = 0;
    link.flag(step_i2ceeprom) = 1;

    EepromWriteJob job;
    QObject::connect(&link.module(step_i2ceeprom), &LinkModule::received, &job, &EepromJob::DealData);
    bool ok = false;
    QObject::connect(&job, &EepromJob::finished, &loop, [&](bool done) {
        ok = done;
        loop.quit();
    });

    struct Case {
        const char *chip;
        int address;
        int length;
        bool verify;
    };
    const Case cases[] = {
        {"24C04", 0, 256, false}, {"24C04", 0, 256, true}, {"24C04", 0, 512, true},
        {"24C02", 0, 256, true},  {"24C512", 0, 4096, true},
    };
    bool all_ok = true;
    std::printf("%-34s %9s %9s %7s\n", "job", "time ms", "floor ms", "ratio");
    for (const Case &c : cases) {
        const eeprom::Chip &chip = ChipNamed(c.chip);
        sim_chip.setPart(c.chip);
        job.setChip(chip, OpenLine);
        job.verify = c.verify;
        QByteArray data(c.length, '\0');
        for (int i = 0; i < c.length; ++i)
            data[i] = char(i * 7 + 3);
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer wall;
            wall.start();
            const QString refusal = job.start(&link, c.address, c.length, data);
            if (!refusal.isEmpty()) {
                std::printf("refused: %s\n", qPrintable(refusal));
                return 1;
            }
            loop.exec();
            times.push_back(wall.nsecsElapsed() / 1e6);
            all_ok = all_ok && ok && sim_chip.memory.mid(c.address, c.length) == data;
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        const double floor = FloorMs(chip, c.address, c.length, c.verify);
        const QByteArray name = QByteArray(c.chip) + (c.verify ? " write+verify " : " write ") +
                                QByteArray::number(c.length) + " B";
        std::printf("%-34s %9.1f %9.1f %7.2f\n", name.constData(), median, floor, median / floor);
        const QByteArray figure = "programming, EEPROM " + name + " vs floor";
        bench::Figure(figure.constData(), median / floor, "x", bench::AtMost, 2);
    }
    std::printf("%s (goal: ratio at most 2)\n", all_ok ? "every write succeeded and holds" : "A WRITE FAILED");
    device->close();
    return all_ok ? 0 : 1;
}
