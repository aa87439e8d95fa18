#pragma once
// The adapter's UART as the command language sees it: the line settings and mode, the mode table
// and the open and close lines.

#include <QByteArray>
#include <QString>

// The choices of the open command, by the texts and indexes of the page's controls.
struct UartSettings {
    int mode = 0; // index into uartModes
    QString baud = QStringLiteral("115200");
    QString length = QStringLiteral("8");
    QString stop = QStringLiteral("1");
    int parity = 0; // "无", "奇校验", "偶校验"
    bool rts = false;
    bool cts = false;
    QString address = QStringLiteral("0"); // one hex digit, multiprocessor mode only
    bool txinv = false;
    bool rxinv = false;
};

struct UartMode {
    const char *label;
    const char *keyword; // the flow-control keyword takes the RTS/CTS digit after it
    bool flow_control;
    bool address; // multiprocessor: the slave address is sent
};
extern const UartMode uartModes[4];

QByteArray UartOpenLine(const UartSettings &settings);
QByteArray UartCloseLine();
