/*
 * Relays standard input to the adapter's UART and prints what the UART receives. A socket notifier
 * on standard input drives readInput, which queues bytes in `pending`. sendPending writes at most
 * ChunkMax of them per Transfer, and each Written answer in DealData sends the next chunk. Once
 * input has ended and nothing is pending or in flight, the single-shot `quiet` timer runs, and
 * received data restarts it. Its timeout ends the command as done.
 */
#include "cli/uartcommand.h"

#include "cli/console.h"
#include "engines/buses/uartbus.h"
#include "link/protocol.h"
#include "link/rcvdata.h"

#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

UartCommand::UartCommand(const CliArguments &args, Console &console, QObject *parent) : BusCommand(args, console, parent)
{
    quiet.setSingleShot(true);
    quiet.setInterval(QuietMs);
    connect(&quiet, &QTimer::timeout, this, [this] { end(ExitDone); });
}

QByteArray UartCommand::openLine() const
{
    UartSettings settings;
    settings.baud = baud;
    return UartOpenLine(settings);
}

QByteArray UartCommand::closeLine() const
{
    return UartCloseLine();
}

int UartCommand::prepare(QString *error)
{
    if (args.words.size() != 1) {
        *error = QStringLiteral("'uart' takes no words: it reads standard input");
        return ExitBadInput;
    }
    if (args.has("baud")) {
        // A missing or unparsable value becomes 0, so it fails the range check below.
        const qint64 rate = ParseNumber(args.value("baud")).value_or(0);
        if (rate < 300 || rate > 4500000) {
            *error = QStringLiteral("--baud '%1' is not a rate from 300 to 4500000").arg(args.value("baud"));
            return ExitBadInput;
        }
        baud = QString::number(rate);
    }
    return ExitDone;
}

void UartCommand::start(RcvData *opened)
{
    link = opened;
    input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input, &QSocketNotifier::activated, this, &UartCommand::readInput);
}

void UartCommand::readInput()
{
    char buffer[ChunkMax];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of file (0) and a read error (-1) are treated alike, and the notifier is disabled so it
    // stops firing.
    if (got <= 0) {
        input->setEnabled(false);
        input_ended = true;
        if (pending.isEmpty() && !transfer.active())
            quiet.start();
        return;
    }
    pending.append(buffer, int(got));
    sendPending();
}

void UartCommand::sendPending()
{
    // Only one write is in flight at a time; the next chunk leaves only after this one's Written
    // answer.
    if (transfer.active() || pending.isEmpty())
        return;
    const QByteArray bytes = pending.left(ChunkMax);
    pending.remove(0, bytes.size());
    transfer.start(link, protocol::WriteLine(bytes.size()), bytes);
}

void UartCommand::DealData(const Report &report)
{
    if (over || report.isOverTime())
        return;
    if (report.startsWith("?D")) {
        const QByteArray bytes = report.data();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        // The wait restarts only if it is already running, so output that arrives before the last
        // write is done cannot begin the wait early.
        if (input_ended && quiet.isActive())
            quiet.start();
        return;
    }
    const Transfer::Taken taken = transfer.take(report);
    if (taken.step == Transfer::Step::Failed)
        return end(ExitChipRefused, taken.error);
    if (taken.step != Transfer::Step::Written)
        return;
    sendPending();
    if (input_ended && pending.isEmpty() && !transfer.active())
        quiet.start();
}

void UartCommand::abandon()
{
    over = true;
    quiet.stop();
    transfer.stop();
}

void UartCommand::end(int code, const QString &text)
{
    if (over)
        return;
    over = true;
    quiet.stop();
    transfer.stop();
    if (input)
        input->setEnabled(false);
    emit ended(code, text);
}
