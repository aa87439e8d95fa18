#pragma once
// "uart": standard input to the adapter's UART, what the UART receives to standard output, at
// --baud (8 data bits, 1 stop bit, no parity). Ends with Ctrl-C, or once standard input has
// ended, its last bytes are written and the line has been quiet for QuietMs.

#include "cli/buscommand.h"
#include "link/transfer.h"

#include <QTimer>

class QSocketNotifier;

class UartCommand : public BusCommand
{
    Q_OBJECT
public:
    UartCommand(const CliArguments &args, Console &console, QObject *parent = nullptr);

    ModuleHandle bus() const override { return ModuleHandle{"uart"}; }
    // The bytes stay with the bus module: no programmer takes the bus.
    ModuleHandle programmer() const override { return ModuleHandle{"uart"}; }
    QByteArray openLine() const override;
    QByteArray closeLine() const override;

    int prepare(QString *error) override;
    void start(RcvData *link) override;
    void interrupt() override { end(ExitInterrupted); }
    void abandon() override;
    ProgressState progress() const override { return {}; }

    static constexpr int ChunkMax = 256;  // bytes of standard input sent in one write
    static constexpr int QuietMs = 300;   // after the input ended: how long the line must be quiet

public slots:
    void DealData(const Report &report) override;

private:
    void readInput();
    void sendPending();
    void end(int code, const QString &text = {});

    QString baud = QStringLiteral("115200");
    RcvData *link = nullptr;
    QSocketNotifier *input = nullptr;
    QByteArray pending; // read from standard input, not yet sent
    bool input_ended = false;
    Transfer transfer;
    QTimer quiet;
    bool over = false;
};
