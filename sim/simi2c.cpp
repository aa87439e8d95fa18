/*
 * Models the adapter's I2C function. configure checks an IIC_NORMAL line and chooses between the
 * master and slave roles. As master, transfer and read pass traffic to the first target that
 * acknowledges slave_address, and command answers the bus scan. As slave, transfer stores the
 * host's bytes for masterRead, and masterWrite hands a simulated bus master's bytes to the host,
 * cut at the NACK count.
 */
#include "sim/simi2c.h"

namespace {
// "MSTM" -> "M"; empty when the field does not start with the name.
QByteArray value(const QByteArray &field, const char *name)
{
    return field.startsWith(name) ? field.mid(int(qstrlen(name))) : QByteArray();
}
} // namespace

// Order matters: target() returns the first entry that answers, so the EEPROM is chosen over the
// boot target if both claim an address.
SimI2c::SimI2c() : targets{&eeprom, &boot} {}

SimI2cTarget *SimI2c::target() const
{
    for (SimI2cTarget *t : targets) {
        if (t->answers(slave_address))
            return t;
    }
    return nullptr;
}

void SimI2c::configure(const QList<QByteArray> &fields, SimPort &port)
{
    if (fields.value(1) == "CLOSE") {
        open = false;
        port.reply("!M \r\n");
        return;
    }
    // IIC_NORMAL MST<M|S> ADD7 CLK<k> SAD<hex> [DEL<0|1> NAK<0|1> NAN<n>] PU<0|1>
    const QByteArray mode = value(fields.value(1), "MST");
    const bool slave = mode == "S";
    bool address_ok = false;
    // SAD is hex, so "SAD50" gives 0x50. A missing field fails toInt and leaves address_ok false.
    const int address = value(fields.value(4), "SAD").toInt(&address_ok, 16);
    const int clock = value(fields.value(3), "CLK").toInt();
    // A master line has six fields and a slave line nine, for example IIC_NORMAL MSTM ADD7 CLK400
    // SAD50 PU1.
    bool ok = (mode == "M" || slave) && fields.size() == (slave ? 9 : 6) && fields.value(2) == "ADD7" &&
              (clock == 100 || clock == 400 || clock == 1000) && address_ok && address >= 0 && address < 0x80;
    if (ok && slave) {
        // fields[5] to fields[7] are indexed only after the count check has passed, so they exist.
        const int nan = value(fields[7], "NAN").toInt();
        ok = (fields[5] == "DEL0" || fields[5] == "DEL1") && (fields[6] == "NAK0" || fields[6] == "NAK1") && nan >= 1 &&
             nan <= 255;
    }
    // The pull-up is always the last field. A rejected line keeps the previous role, address and
    // open state.
    const QByteArray pull_up = fields.value(fields.size() - 1);
    if (!ok || (pull_up != "PU0" && pull_up != "PU1")) {
        port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    master = !slave;
    // nack_after stays 0, meaning every byte is taken, for NAK0 and for master mode.
    nack_after = slave && fields[6] == "NAK1" ? value(fields[7], "NAN").toInt() : 0;
    slave_address = address;
    clock_khz = clock;
    open = true;
    port.reply("!M \r\n");
}

void SimI2c::transfer(const QByteArray &written, int read_count, SimPort &port)
{
    if (!master) {
        slave_data = written;
        port.reply("!D \r\n");
        return;
    }
    SimI2cTarget *t = target();
    QByteArray bytes;
    // The write step runs even when nothing was written. If the target refuses the write or the
    // read, the host gets one SLAVE_NACK and no data.
    if (!t || !t->write(slave_address, written) || (read_count > 0 && !t->read(slave_address, read_count, &bytes))) {
        port.reply("!D SLAVE_NACK \r\n");
        return;
    }
    // The last chunk of a write is confirmed with the count written.
    port.reply("!D 0 " + QByteArray::number(written.size(), 16) + " OK \r\n");
    if (!bytes.isEmpty())
        port.sendData(bytes);
}

void SimI2c::read(int count, SimPort &port)
{
    if (!master) {
        port.reply("!R CMD_INVALID \r\n");
        return;
    }
    SimI2cTarget *t = target();
    QByteArray bytes;
    if (!t || !t->read(slave_address, count, &bytes)) {
        port.reply("!R SLAVE_NACK \r\n");
        return;
    }
    port.sendData(bytes);
}

bool SimI2c::command(const QByteArray &line, const QByteArray &, SimPort &port)
{
    // Only lines starting "?D 00 40" are claimed here; returning false leaves every other line to
    // the caller.
    if (!open || !line.startsWith("?D 00 40"))
        return false;
    QByteArray present;
    // Scanning addresses 0 to 0x7F gives a sorted list, and the break lists an address claimed by
    // two targets only once.
    for (int address = 0; address < 0x80; ++address) {
        for (SimI2cTarget *t : targets) {
            if (t->answers(address)) {
                present.append(char(address));
                break;
            }
        }
    }
    port.reply("!D \r\n");
    if (!present.isEmpty())
        port.sendData(present);
    return true;
}

int SimI2c::masterWrite(int address, const QByteArray &bytes, SimPort &port)
{
    if (!open || master || address != slave_address)
        return -1;
    // Example: with NACK after 4, a 10-byte write hands 4 bytes to the host and returns 4.
    const QByteArray taken = nack_after > 0 ? bytes.left(nack_after) : bytes;
    if (!taken.isEmpty())
        port.sendData(taken);
    return taken.size();
}

bool SimI2c::masterRead(int address, int count, QByteArray *bytes) const
{
    if (!open || master || address != slave_address)
        return false;
    *bytes = slave_data.left(count);
    // Short data is padded with 0xFF: 2 stored bytes read with a count of 5 give those 2 bytes and
    // then three 0xFF.
    bytes->append(QByteArray(count - bytes->size(), '\xFF'));
    return true;
}
