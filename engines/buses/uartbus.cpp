/*
 * Builds the adapter's UART open line from the settings and the fixed close line. The chosen
 * mode's row decides whether a flow-control digit and a slave address are added.
 */
#include "engines/buses/uartbus.h"

namespace {
// Indexed by the settings' parity: none, odd, even.
const char *const parityLetters[] = {"N", "O", "E"};
} // namespace

const UartMode uartModes[4] = {
    {"正常模式", "NORMAL", false, false},
    {"流控制模式", "AUTOFLOW", true, false},
    {"单线模式", "SINGLELINE", false, false},
    {"多处理器通信(主机)", "MULTC", false, true},
};

QByteArray UartOpenLine(const UartSettings &s)
{
    const UartMode &mode = uartModes[s.mode];
    QByteArray keyword = mode.keyword;
    if (mode.flow_control)
        keyword += QByteArray::number((s.rts ? 1 : 0) + (s.cts ? 2 : 0));
    QByteArray line = "?M UART_" + keyword + " BAUD" + s.baud.toLatin1() + " LEN" + s.length.toLatin1() + " STOP" +
                      s.stop.toLatin1() + " PS" + parityLetters[s.parity];
    if (mode.address) {
        // An empty address sends SADD0, and the text is uppercased, so "a" sends SADDA.
        const QString address = s.address.isEmpty() ? QStringLiteral("0") : s.address;
        line += " SADD" + address.toUpper().toLatin1();
    }
    // TX inversion counts 1 and RX counts 2, so INV3 inverts both.
    line += " INV" + QByteArray::number((s.txinv ? 1 : 0) + (s.rxinv ? 2 : 0)) + " \r\n";
    return line;
}

QByteArray UartCloseLine()
{
    return "?M UART_NORMAL CLOSE \r\n";
}
