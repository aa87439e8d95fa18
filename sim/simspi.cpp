/*
 * Handles the SPI function in both roles. configure validates the mode fields and records the role
 * and the divider. As master, transfer and read run a transaction against either the flash or the
 * boot target, chosen by boot_selected on each call. As slave, transfer only stores data that the
 * simulated bus master later receives through masterTransfer.
 */
#include "sim/simspi.h"

void SimSpi::configure(const QList<QByteArray> &fields, SimPort &port)
{
    if (fields.value(1) == "CLOSE") {
        open = false;
        port.reply("!M \r\n");
        return;
    }
    // SPI_NORMAL MSTR<M|S> CPHA<0|1> CPOL<0|1> NSSL<L|H> MLST<M|L> BAUD<2..256>
    const auto is = [&fields](int i, const char *a, const char *b) {
        return fields.value(i) == a || fields.value(i) == b;
    };
    // "BAUD8" gives 8. Only powers of two from 2 to 256 are accepted.
    const int baud = fields.value(6).startsWith("BAUD") ? fields.value(6).mid(4).toInt() : 0;
    const bool power_of_two = baud >= 2 && baud <= 256 && (baud & (baud - 1)) == 0;
    if (fields.size() != 7 || !is(1, "MSTRM", "MSTRS") || !is(2, "CPHA0", "CPHA1") || !is(3, "CPOL0", "CPOL1") ||
        !is(4, "NSSLL", "NSSLH") || !is(5, "MLSTM", "MLSTL") || !power_of_two) {
        port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    master = fields[1] == "MSTRM";
    divider = baud;
    open = true;
    port.reply("!M \r\n");
}

void SimSpi::transfer(const QByteArray &written, int read_count, SimPort &port)
{
    if (!master) {
        // As slave, a write only stores the bytes to shift out. No flash transaction takes place.
        slave_data = written;
        port.reply("!D \r\n");
        return;
    }
    const QByteArray bytes =
        boot_selected ? boot.transaction(written, read_count) : flash.transaction(written, read_count);
    // The last chunk of a write is confirmed with the count written.
    port.reply("!D 0 " + QByteArray::number(written.size(), 16) + " OK \r\n");
    // A transaction that reads nothing sends no data report.
    if (!bytes.isEmpty())
        port.sendData(bytes, 52);
}

void SimSpi::read(int count, SimPort &port)
{
    if (!master) {
        port.reply("!R CMD_INVALID \r\n");
        return;
    }
    port.sendData(boot_selected ? boot.transaction({}, count) : flash.transaction({}, count), 52);
}

QByteArray SimSpi::masterTransfer(const QByteArray &bytes, SimPort &port)
{
    // When the adapter is not open as slave, the master gets an idle line and the host gets
    // nothing.
    if (!open || master)
        return QByteArray(bytes.size(), '\xFF');
    if (!bytes.isEmpty())
        port.sendData(bytes);
    QByteArray out = slave_data.left(bytes.size());
    // Pads the reply with 0xFF: with 2 stored bytes and a 4-byte transfer, the master receives the
    // 2 bytes and then FF FF. slave_data is not consumed, so the next transfer shifts the same
    // bytes out again.
    out.append(QByteArray(bytes.size() - out.size(), '\xFF'));
    return out;
}
