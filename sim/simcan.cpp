/*
 * Simulates the adapter's CAN controller: configure checks the open command's mode and timing
 * fields, chunk turns each data record into a frame, reports it as sent and hands it to the loop,
 * the bootloader node or the answering node, and stream sends the answers the bootloader node
 * finishes later. Before each report the 16-bit timer advances by that frame's bits, so a record
 * carries the bus time at the frame's end.
 */
#include "sim/simcan.h"

#include "sim/simcanboot.h"

#include <cstdlib>

namespace {
// "EN" or "DIS" after the given key ("LBKMEN"); false when the field is anything else.
bool onOff(const QByteArray &field, const char *key, bool *on)
{
    if (!field.startsWith(key))
        return false;
    const QByteArray value = field.mid(int(qstrlen(key)));
    *on = value == "EN";
    // `*on` is set even for an unknown value, but configure then rejects the whole command.
    return value == "EN" || value == "DIS";
}

int hexDigits(const QByteArray &digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    // -1 marks anything that is not hex, including the empty piece that a short baud field yields.
    return ok ? value : -1;
}
} // namespace

SimCan::SimCan(int clock_khz) : clock_khz(clock_khz) {}

SimCan::~SimCan() = default;

void SimCan::setBootNode(std::unique_ptr<SimCanBootNode> boot)
{
    boot_node = std::move(boot);
    // `clock` stays null until setClock, so a node put on earlier keeps its own clock until then.
    if (boot_node && clock)
        boot_node->setClock(*clock);
}

void SimCan::setClock(SimClock &c)
{
    clock = &c;
    if (boot_node)
        boot_node->setClock(c);
}

bool SimCan::streaming() const
{
    return open && boot_node && boot_node->answering();
}

void SimCan::stream(SimPort &port)
{
    if (!open || !boot_node)
        return;
    for (const SimCanFrame &answer : boot_node->ready()) {
        timer = quint16(timer + answer.bits());
        report(answer, true, true, port);
    }
}

void SimCan::configure(const QList<QByteArray> &fields, SimPort &port)
{
    // A close is accepted without checking the other fields.
    if (fields.value(1) == "CLOSE") {
        open = false;
        port.reply("!M \r\n");
        return;
    }
    bool lbkm = false, silm = false;
    const QByteArray baud = fields.value(3);
    // The field is "BAUD", one hex digit each for BS1, BS2 and SJW, then three for BRP:
    // "BAUDD21001" gives BS1 13, BS2 2, SJW 1, BRP 1.
    const int b1 = hexDigits(baud.mid(4, 1)), b2 = hexDigits(baud.mid(5, 1)), sj = hexDigits(baud.mid(6, 1));
    const int pre = hexDigits(baud.mid(7, 3));
    // BS1 4 bits, BS2 3 bits, SJW 2 bits, BRP 10 bits.
    const bool timing = baud.startsWith("BAUD") && baud.size() == 10 && b1 >= 0 && b2 >= 0 && b2 <= 7 && sj >= 0 &&
                        sj <= 3 && pre >= 0 && pre <= 1023;
    if (fields.size() != 4 || !onOff(fields.value(1), "LBKM", &lbkm) || !onOff(fields.value(2), "SILM", &silm) ||
        !timing) {
        port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    loopback = lbkm;
    silent = silm;
    bs1 = b1;
    bs2 = b2;
    sjw = sj;
    brp = pre;
    // The timer restarts from 0 at each open.
    timer = 0;
    open = true;
    port.reply("!M \r\n");
}

void SimCan::chunk(const QByteArray &bytes, SimPort &port)
{
    // The record: 0, format, type, identifier (4 bytes, least significant first), count, data.
    const int count = bytes.size() > 7 ? quint8(bytes[7]) : -1;
    if (count < 0 || count > 8 || bytes.size() < 8 + count) {
        port.reply("!D COUNT_ERROR \r\n");
        return;
    }
    // The chunk is acknowledged before any frame report, so the reports follow the
    // acknowledgement.
    port.reply("!D \r\n");
    SimCanFrame frame;
    frame.remote = bytes[1] != 0;
    frame.extended = bytes[2] != 0;
    quint32 id = 0;
    for (int i = 0; i < 4; ++i)
        id |= quint32(quint8(bytes[3 + i])) << (8 * i);
    // The controller's identifier field holds 11 bits in a standard frame, 29 in an extended one.
    frame.identifier = id & (frame.extended ? 0x1FFFFFFFu : 0x7FFu);
    frame.data = bytes.mid(8, count);

    // The quint16 cast wraps the timer at 65536 bit times.
    timer = quint16(timer + frame.bits());
    // Off the bus, only the controller's own loop can acknowledge the frame; on it, a node
    // at another rate sees no frame to acknowledge.
    report(frame, false, loopback || (!silent && inStepWithNode()), port);
    if (loopback) {
        report(frame, true, true, port);
        return;
    }
    // A frame that no node hears leaves the bootloader node's half-built frame untouched.
    if (silent || !inStepWithNode())
        return;
    if (boot_node) {
        // Each answer is reported in order, and each advances the timer past the previous one.
        for (const SimCanFrame &answer : boot_node->hear(frame)) {
            timer = quint16(timer + answer.bits());
            report(answer, true, true, port);
        }
        return;
    }
    if (const std::optional<SimCanFrame> answer = node.answer(frame)) {
        timer = quint16(timer + answer->bits());
        report(*answer, true, true, port);
    }
}

bool SimCan::inStepWithNode() const
{
    // |clock / divisor − node| ≤ 1 % of node, in integers.
    const long long at_node = static_cast<long long>(node_rate) * (brp + 1) * (3 + bs1 + bs2);
    // With node_rate 1000 and "BAUDD21001", at_node is 1000 × 2 × 18 = 36000: a 36000 kHz clock
    // passes, 36360 still passes (360 × 100 = 36000), 36400 fails.
    return std::llabs(clock_khz - at_node) * 100 <= at_node;
}

void SimCan::report(const SimCanFrame &frame, bool received, bool success, SimPort &port)
{
    QByteArray record(19, '\0');
    record[0] = char(received ? 1 : 0);
    record[1] = char(frame.remote ? 1 : 0);
    record[2] = char(frame.extended ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        record[3 + i] = char((frame.identifier >> (8 * i)) & 0xFF);
    record[7] = char(frame.data.size());
    // The data are written over bytes 8 to 15 without changing the record's length; bytes past the
    // count stay 0.
    record.replace(8, frame.data.size(), frame.data);
    record[16] = char(success ? 0 : 1);
    record[17] = char(timer & 0xFF);
    record[18] = char(timer >> 8);
    port.sendData(record, 19);
}
