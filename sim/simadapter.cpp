#include "sim/simadapter.h"

#include "sim/simcan.h"
#include "sim/simi2c.h"
#include "sim/simlogic.h"
#include "sim/simosc.h"
#include "sim/simpwm.h"
#include "sim/simsensor.h"
#include "sim/simsignal.h"
#include "sim/simspi.h"
#include "sim/simsupply.h"
#include "sim/simuart.h"

#include <QList>

#include <array>

namespace {
constexpr quint32 CrcPolynomial = 0x04C11DB7;

// Tavrik enumerates with the first ID pair, the later models with the second. Tavrik keeps its
// loader in the first 128 KiB of its 1 MiB flash; the later models write the application from
// address 0 into 512 KiB.
const std::array<SimAdapter::Identity, 3> identities{{
    {SimAdapter::Model::Tavrik, "tavrik", 0x0483, 0x5750, "0.1.1.0", 0x08020000, 0x08100000},
    {SimAdapter::Model::Orvel, "orvel", 0x30CC, 0xAE01, "0.1.2.0", 0x00000000, 0x00080000},
    {SimAdapter::Model::Tavrik2, "tavrik2", 0x30CC, 0xAE01, "0.1.3.0", 0x00000000, 0x00080000},
}};
} // namespace

const SimAdapter::Identity &SimAdapter::identity(Model model)
{
    return identities[size_t(model)];
}

bool SimAdapter::modelByName(const QString &name, Model *model)
{
    for (const Identity &id : identities) {
        if (name.compare(QLatin1String(id.name), Qt::CaseInsensitive) == 0) {
            *model = id.model;
            return true;
        }
    }
    return false;
}

SimAdapter::SimAdapter(Model model, Sink sink) : model(model), sink(std::move(sink))
{
    SimSupply &supply = add<SimSupply>();
    add<SimUart>(model != Model::Tavrik);
    SimI2c &i2c = add<SimI2c>();
    SimSpi &spi = add<SimSpi>();
    // The supply feeds the bootloader targets on both buses.
    supply.changed.push_back([&i2c](double volts) { i2c.boot.supplied(volts); });
    supply.changed.push_back([&spi](double volts) { spi.boot.supplied(volts); });
    // The first model runs its CAN controller on 42 MHz, the later ones on 72 MHz.
    add<SimCan>(model == Model::Tavrik ? 42000 : 72000);
    // The DAC outputs are wired to analog inputs 0 and 1; an input whose output is off carries
    // its own test signal.
    const SimSignal &dac = add<SimSignal>(supply);
    SimOsc &osc = add<SimOsc>(supply);
    for (int k : {0, 1}) {
        osc.inputs[size_t(k)] = [&dac, k, idle = osc.inputs[size_t(k)]](qint64 i) {
            return dac.running(k) ? SimOsc::Count(dac.level(k, double(i) / SimOsc::GroupsPerSecond)) : idle(i);
        };
    }
    add<SimSensor>(supply); // on the target supply: its voltage follows the setting
    SimLogic &logic = add<SimLogic>();
    // The PWM outputs share pins with the logic pen's inputs 0 to 2.
    const SimPwm &pwm = add<SimPwm>();
    for (int n = 0; n < 3; ++n)
        logic.inputs[size_t(n)] = pwm.logicInput(n);
}

bool SimAdapter::streaming() const
{
    for (const auto &f : functions) {
        if (f->streaming())
            return true;
    }
    return false;
}

void SimAdapter::stream()
{
    for (const auto &f : functions) {
        if (f->streaming())
            f->stream(*this);
    }
}

SimAdapter::~SimAdapter() = default;

quint32 SimAdapter::checkValue(const QByteArray &image)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i + 4 <= image.size(); i += 4) {
        for (int b = 0; b < 4; ++b)
            crc ^= quint32(quint8(image[i + b])) << (8 * b);
        for (int bit = 0; bit < 32; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ CrcPolynomial : crc << 1;
    }
    return crc;
}

void SimAdapter::setClock(SimClock &c)
{
    clock = &c;
    for (const auto &f : functions)
        f->setClock(c);
}

QByteArray SimAdapter::replyReport(const QByteArray &text, const QByteArray &data)
{
    QByteArray report(65, '\0');
    const QByteArray body = (text + data).left(64);
    report.replace(1, body.size(), body);
    return report;
}

void SimAdapter::handle(const QByteArray &report)
{
    const QByteArray text = report.mid(1);
    const int lineEnd = text.indexOf("\r\n");
    const QByteArray line = lineEnd < 0 ? text : text.left(lineEnd);
    const QByteArray command = line.split(' ').value(0);

    const QList<QByteArray> fields = line.split(' ');
    if (command == "?V") {
        replyVersion();
        return;
    }
    if (inLoader()) {
        if (!loaderCommand(fields, lineEnd < 0 ? QByteArray() : text.mid(lineEnd + 2)))
            reply(QByteArray("!") + (command.size() > 1 ? command[1] : '?') + " CMD_INVALID \r\n");
        return;
    }
    if (command == "?U") {
        enterLoader(fields);
        return;
    }
    if (command == "?M") {
        configure(line);
        return;
    }
    SimFunction *open = openFunction();
    if (command == "?W" && fields.value(1) == "0" && open) {
        startDataPhase(fields.value(2).toLongLong(nullptr, 16), 0);
        return;
    }
    if (command == "?WR" && open) {
        startDataPhase(fields.value(3).toLongLong(nullptr, 16), fields.value(4).toInt(nullptr, 16));
        return;
    }
    if (command == "?D" && fields.value(1) == "0" && phase_count > 0) {
        takeChunk(line, lineEnd < 0 ? QByteArray() : text.mid(lineEnd + 2));
        return;
    }
    if (command == "?R" && open) {
        open->read(fields.value(2).toInt(nullptr, 16), *this);
        return;
    }
    const QByteArray afterLine = lineEnd < 0 ? QByteArray() : text.mid(lineEnd + 2);
    for (const auto &f : functions) {
        if (f->command(line, afterLine, *this))
            return;
    }
    // Anything this adapter does not know is answered as the firmware does.
    const char letter = command.size() > 1 ? command[1] : '?';
    reply(QByteArray("!") + letter + " CMD_INVALID \r\n");
}

void SimAdapter::replyVersion()
{
    QByteArray text = "!V BOOT" + QByteArray(identity().boot);
    if (!app_version.isEmpty())
        text += " APP" + app_version.toLatin1();
    text += " PSN" + serial_number.toLatin1() + " \r\n";
    reply(text);
}

SimFunction *SimAdapter::openFunction() const
{
    for (const auto &f : functions) {
        if (f->isOpen())
            return f.get();
    }
    return nullptr;
}

namespace {
// Where the adapter's word to a function it leaves goes: nowhere, the host asked for another.
struct Unheard : SimPort {
    void reply(const QByteArray &, const QByteArray &) override {}
    void sendData(const QByteArray &, int) override {}
};
} // namespace

void SimAdapter::configure(const QByteArray &line)
{
    const QList<QByteArray> fields = line.mid(3).trimmed().split(' ');
    for (const auto &f : functions) {
        if (!f->ownsKeyword(fields.value(0)))
            continue;
        SimFunction *before = openFunction();
        f->configure(fields, *this);
        // The adapter runs one function at a time: a function that opens takes the pins from
        // the one in use, which is closed as its own close command would close it.
        if (before && before != f.get() && f->isOpen()) {
            Unheard unheard;
            before->configure({QByteArray(), "CLOSE"}, unheard);
        }
        if (openFunction() != before)
            phase_count = 0;
        return;
    }
    reply("!M CMD_INVALID \r\n");
}

void SimAdapter::startDataPhase(qint64 count, int read_count)
{
    if (count <= 0) {
        reply("!W COUNT_ERROR \r\n");
        return;
    }
    phase_count = count;
    phase_read = read_count;
    phase_bytes.clear();
    reply("!W \r\n");
}

void SimAdapter::takeChunk(const QByteArray &line, const QByteArray &afterLine)
{
    const int k = line.split(' ').value(2).toInt(nullptr, 16);
    SimFunction *open = openFunction();
    const bool chunkwise = open && open->takesChunks();
    if (k <= 0 || k > 48 || afterLine.size() < k + 1 || (!chunkwise && phase_bytes.size() + k > phase_count)) {
        phase_count = 0;
        reply("!D COUNT_ERROR \r\n");
        return;
    }
    const QByteArray bytes = afterLine.left(k);
    unsigned sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    if (quint8(sum) != quint8(afterLine.at(k))) {
        phase_count = 0;
        reply("!D CHECK_ERROR \r\n");
        return;
    }
    if (chunkwise) {
        // Chunks that stand alone are taken until the next data phase, whatever the count
        // announced: the CAN bootloader announces less than its records carry (2 for a
        // 13-byte record, 11 + R for an erase frame of R list bytes in many records).
        open->chunk(bytes, *this);
        return;
    }
    phase_bytes += bytes;
    if (phase_bytes.size() < phase_count) {
        reply("!D \r\n");
        return;
    }
    phase_count = 0;
    if (open)
        open->transfer(phase_bytes, phase_read, *this);
    else
        reply("!D CMD_INVALID \r\n");
}

void SimAdapter::sendData(const QByteArray &bytes, int per_report)
{
    per_report = qBound(1, per_report, 54);
    for (int at = 0; at < bytes.size(); at += per_report) {
        const QByteArray piece = bytes.mid(at, per_report);
        // The count always has two digits ("01").
        reply("?D 0 " + QByteArray::number(piece.size(), 16).rightJustified(2, '0') + " \r\n", piece);
    }
}

void SimAdapter::enterLoader(const QList<QByteArray> &fields)
{
    if (fields.value(1) != GuardWord) {
        reply("!U PARAM_ERROR \r\n");
        return;
    }
    // The application restarts into the loader without a reply.
    app_version.clear();
    loader_expected = -1;
    if (onRestart)
        onRestart();
}

bool SimAdapter::loaderCommand(const QList<QByteArray> &fields, const QByteArray &afterLine)
{
    const QByteArray command = fields.value(0);
    if (command == "?W" && fields.value(1).startsWith("0x") && fields.value(2).startsWith("0x")) {
        bool ok = false;
        bool start_ok = false;
        const qint64 words = fields.value(2).mid(2).toLongLong(&ok, 16);
        const quint32 start = fields.value(1).mid(2).toUInt(&start_ok, 16);
        if (!ok || !start_ok || words <= 0) {
            reply("!W PARAM_ERROR \r\n");
            return true;
        }
        // The loader writes only its application's area of the flash.
        const Identity &id = identity();
        if (start != id.app_start || words * 4 > qint64(id.flash_end - id.app_start)) {
            reply("!W ADDR_ERROR \r\n");
            return true;
        }
        loader_expected = words * 4;
        loader_image.clear();
        loader_end_mark = false;
        reply("!W \r\n");
        return true;
    }
    if (command != "?D" || loader_expected < 0)
        return false;
    if (fields.value(1) == "00" && fields.value(2) == "FF") {
        const QByteArray check = afterLine.left(4);
        quint32 received = 0;
        for (int i = 0; i < check.size(); ++i)
            received |= quint32(quint8(check[i])) << (8 * i);
        if (!loader_end_mark || loader_image.size() != loader_expected || check.size() != 4 ||
            received != checkValue(loader_image)) {
            reply("!D CHECK_ERROR \r\n");
            return true;
        }
        // The new application runs; it reports the version written inside the image.
        const int marker = loader_image.indexOf("FWVER:");
        app_version = marker < 0 ? QStringLiteral("0.0.0.0")
                                 : QString::fromLatin1(loader_image.mid(marker + 6).split('\0').value(0).left(16));
        loader_expected = -1;
        reply("!D 00 FF OK \r\n");
        return true;
    }
    const int k = fields.value(2).toInt(nullptr, 16);
    if (fields.value(1) != "0" || k < 0 || k > 48 || afterLine.size() < k) {
        reply("!D COUNT_ERROR \r\n");
        return true;
    }
    if (k == 0)
        loader_end_mark = true;
    else if (loader_image.size() + k > loader_expected) {
        reply("!D COUNT_ERROR \r\n");
        return true;
    } else {
        loader_image += afterLine.left(k);
    }
    reply("!D \r\n");
    return true;
}
