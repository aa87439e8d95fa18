/*
 * Validates UART settings against fixed tables of modes and baud rates and loops written bytes
 * straight back. configure must store the baud first, since transfer derives its pacing from it.
 * The echoed bytes are truncated to the data bits last configured.
 */
#include "sim/simuart.h"

#include <QSet>

namespace {
const QSet<QByteArray> modes{"UART_NORMAL",    "UART_SINGLELINE", "UART_MULTC",
                             "UART_AUTOFLOW1", "UART_AUTOFLOW2",  "UART_AUTOFLOW3"};
const QSet<int> bauds{768000, 256000, 230400, 128000, 115200, 76800, 57600,
                      43000,  38400,  19200,  14400,  9600,   4800,  2400};

bool isHexDigit(const QByteArray &text)
{
    return text.size() == 1 && QByteArray("0123456789ABCDEFabcdef").contains(text[0]);
}
} // namespace

void SimUart::configure(const QList<QByteArray> &fields, SimPort &port)
{
    if (fields.value(1) == "CLOSE") {
        open = false;
        port.reply("!M \r\n");
        return;
    }
    // UART_<mode> BAUD<n> LEN<n> STOP<n> PS<c> [SADD<x>] INV<n>
    const bool multiprocessor = fields.value(0) == "UART_MULTC";
    const int expected = multiprocessor ? 7 : 6;
    // Multiprocessor mode carries an extra SADD field, so it needs 7 fields. INV is always the
    // last field.
    bool ok = fields.size() == expected && modes.contains(fields[0]);
    int new_baud = 0, bits = 0;
    if (ok) {
        new_baud = fields[1].startsWith("BAUD") ? fields[1].mid(4).toInt() : 0;
        bits = fields[2].startsWith("LEN") ? fields[2].mid(3).toInt() : 0;
        const QByteArray inv = fields[expected - 1];
        ok = bauds.contains(new_baud) && bits >= 5 && bits <= 8 && (fields[3] == "STOP1" || fields[3] == "STOP2") &&
             (fields[4] == "PSN" || fields[4] == "PSO" || fields[4] == "PSE") &&
             (inv == "INV0" || (has_inversion && (inv == "INV1" || inv == "INV2" || inv == "INV3"))) &&
             (!multiprocessor || (fields[5].startsWith("SADD") && isHexDigit(fields[5].mid(4))));
    }
    if (!ok) {
        port.reply("!M PARAM_ERROR \r\n");
        return;
    }
    baud = new_baud;
    data_bits = bits;
    open = true;
    port.reply("!M \r\n");
}

void SimUart::transfer(const QByteArray &written, int, SimPort &port)
{
    port.reply("!D \r\n");
    QByteArray received = written;
    // With 7 data bits the mask is 0x7F. With 8 bits it becomes all ones, so the bytes come back
    // unchanged.
    const char mask = char((1 << data_bits) - 1);
    for (char &c : received)
        c &= mask;
    // Bytes per report: 115200 baud gives 11, 9600 baud gives 0 raised to 1, and 768000 baud gives
    // 76 capped at 52.
    port.sendData(received, qBound(1, baud / 10000, 52));
}
