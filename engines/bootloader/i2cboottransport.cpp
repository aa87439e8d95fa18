/*
 * Carries bootloader exchanges over the I2C adapter, one at a time. A frame goes out through a
 * Transfer as a write line. After a pause of delay_time, one byte is polled until the chip's ACK
 * or NACK shows, or a requested number of data bytes is read. DealData routes every report by
 * state, and a time-out or adapter error ends the exchange with aborted(). Before a start,
 * resetTarget either steps the supply down and up (dealPowerDown), sends a software reset code, or
 * drains stale answers. The adapter's over_time timer bounds each wait, writeRcommandcount says
 * whether this transport started it, and restore_line holds the supply line still owed.
 */
#include "engines/bootloader/i2cboottransport.h"

#include "link/protocol.h"
#include "link/rcvdata.h"
#include "engines/bootloader/bootframes.h"
#include "engines/bootloader/mytarnmap.h"

namespace {
const QString InvalidCommand = QStringLiteral("无效的命令");
} // namespace

// Takes the byte after the first CRLF of the report's text as the answer. The two characters three
// and two before that CRLF must read "01" for the byte to stand alone. Example: with the CRLF at
// offset 7, characters 4 and 5 are compared and byte 9 is the answer. A lone ack byte is Ack; a
// NACK, or an ack byte not alone, is Nack. A missing byte or any other value is NotReady, so
// polling goes on.
BootAnswerClass check_succ(const Report &report, int ack)
{
    const QByteArray text = report.textBytes();
    const int lineEnd = text.indexOf("\r\n");
    if (lineEnd < 5 || lineEnd + 2 >= text.size())
        return BootAnswerClass::NotReady;
    const int at = lineEnd + 2;
    const quint8 byte = quint8(text[at]);
    const bool single = text.mid(at - 5, 2) == "01";
    if (byte == quint8(ack) && single)
        return BootAnswerClass::Ack;
    if (byte == BootAnswer::Nack || byte == quint8(ack))
        return BootAnswerClass::Nack;
    return BootAnswerClass::NotReady;
}

I2cBootTransport::I2cBootTransport(RcvData *rcvClass, const QByteArray &startcommand, QObject *parent)
    : BootTransport(parent), rcvClass(rcvClass), startcommand(startcommand)
{}

// Must come before resets and polls. ack is the byte that check_succ and drained() take for an
// ACK, and reset_method picks the branch in resetTarget().
void I2cBootTransport::setChip(const MyTarnmap &chip)
{
    ack = chip.ACK;
    reset_method = chip.SetVoltage;
    reset_code = chip.ResetCode;
    reset_delay = chip.ResetDelayMs;
}

QByteArray I2cBootTransport::restoredVoltage() const
{
    // The supply goes back to the last voltage the adapter recorded, or to 3.3 when none is
    // recorded or there is no adapter.
    const QByteArray last = rcvClass ? rcvClass->supply_voltage : QByteArray();
    return last.isEmpty() ? QByteArray("3.3") : last;
}

void I2cBootTransport::send(const QByteArray &line, const QByteArray &data)
{
    // Without an adapter nothing is sent, and no reply will come.
    if (rcvClass)
        rcvClass->SendData(rcvClass->GetSend(line, data));
}

void I2cBootTransport::after(int ms, std::function<void()> action)
{
    pausing.start(ms, std::move(action));
}

void I2cBootTransport::StartROverTime()
{
    // Starts the limit only once per wait. Repeated polls leave the running timer alone, so the
    // poll limit bounds the whole series of polls, not each one.
    if (writeRcommandcount || !rcvClass)
        return;
    writeRcommandcount = true;
    rcvClass->over_time->start(PollLimit);
}

void I2cBootTransport::armResetLimit()
{
    if (!rcvClass)
        return;
    // Unlike StartROverTime, this restarts the timer every time, since each supply step waits for
    // its own reply.
    writeRcommandcount = true;
    rcvClass->over_time->start(ResetReplyLimit);
}

void I2cBootTransport::restoreSupply()
{
    if (restore_line.isEmpty())
        return;
    send(restore_line);
    // Clearing the line makes the restore happen once, whether it comes from the reset's steps or
    // from cancel().
    restore_line.clear();
}

void I2cBootTransport::StopROverTime()
{
    // Stops the adapter's timer only when this transport started it.
    if (writeRcommandcount && rcvClass)
        rcvClass->over_time->stop();
    writeRcommandcount = false;
}

void I2cBootTransport::cancel()
{
    pausing.cancel();
    transfer.stop();
    StopROverTime();
    if (!restore_line.isEmpty() && rcvClass) {
        // The reset ends here, so the supply goes back up at once; its reply is nobody's.
        restoreSupply();
        rcvClass->ReleaseReplyWatch(rcvClass->old_time.load());
    }
    state = State::Idle;
    setVoltage_step = 0;
    after_software_reset = false;
    collected.clear();
    when_drained = nullptr;
}

void I2cBootTransport::resetTarget()
{
    // A method other than these two, or a software reset with no code, falls through to the drain.
    if (reset_method == QLatin1String("POWER_DOWN")) {
        state = State::PowerDown;
        // Sent one after the other: the close, the open, the supply down.
        send("?M IIC_NORMAL CLOSE \r\n");
        send(startcommand);
        send("?M ADJ VOL1.0 \r\n");
        // dealPowerDown sends this line after ResetOffPause. cancel() sends it if the reset is cut
        // short.
        restore_line = "?M ADJ VOL" + restoredVoltage() + " \r\n";
        // Step 1 waits for the supply-down line's "!M ADJ" answer; dealPowerDown moves through the
        // later steps.
        setVoltage_step = 1;
        armResetLimit();
        return;
    }
    if (reset_method == QLatin1String("SOFTWARE") && !reset_code.isEmpty()) {
        state = State::SoftwareReset;
        setVoltage_step = 1;
        // DealData's SoftwareReset branch takes over when the "!W" for this write comes.
        transfer.start(rcvClass, protocol::WriteLine(reset_code.size()), reset_code);
        return;
    }
    // No reset: whatever the target still owes from an earlier exchange is read out first.
    start_rewritten = false;
    resynchronise([this] { emit ready(); });
}

void I2cBootTransport::resynchronise(std::function<void()> then)
{
    // then runs once a drain read of DrainCount bytes holds neither the ack byte nor the NACK
    // byte.
    when_drained = std::move(then);
    drain_found = false;
    drainRead();
}

void I2cBootTransport::drainRead()
{
    state = State::Draining;
    collected.clear();
    StartROverTime();
    send(protocol::ReadLine(DrainCount));
}

void I2cBootTransport::drained(const Report &report)
{
    if (!report.startsWith("?D"))
        return;
    collected += report.data();
    if (collected.size() < DrainCount)
        return;
    // Either answer byte in the read means the target still had something queued. drain_found
    // marks it, and another read follows after delay_time, repeating until a read comes back
    // clean.
    if (collected.contains(char(ack)) || collected.contains(char(BootAnswer::Nack))) {
        drain_found = true;
        state = State::Paused;
        after(delay_time, [this] { drainRead(); });
        return;
    }
    StopROverTime();
    state = State::Idle;
    collected.clear();
    // The continuation is moved out and cleared before it runs, because it may start a new write
    // or drain that sets when_drained again.
    const std::function<void()> then = std::move(when_drained);
    when_drained = nullptr;
    then();
}

void I2cBootTransport::writeFrame(const BootFrame &f)
{
    // The frame is kept so that written(), the drain's continuation and a resent start can see its
    // operation.
    frame = f;
    state = State::Writing;
    transfer.start(rcvClass, protocol::WriteLine(frame.bytes.size()), frame.bytes);
}

void I2cBootTransport::written(const Report &report)
{
    // A start frame whose "!D" is not "!D 0 1 OK" waits in Started. Each later "!D" comes back
    // here, and only an OK moves on to polling.
    if (frame.operation == BootOperation::Start && !report.textBytes().startsWith("!D 0 1 OK")) {
        // The start goes on only on the adapter's "OK"; how long it may wait for that is
        // the poll limit.
        state = State::Started;
        StartROverTime();
        return;
    }
    state = State::Paused;
    // Every other frame, and a start with OK, is followed by a pause and then a one-byte poll.
    after(delay_time, [this] { poll(); });
}

void I2cBootTransport::poll()
{
    state = State::Polling;
    StartROverTime();
    send(protocol::ReadLine(1));
}

void I2cBootTransport::awaitAnswer(BootOperation)
{
    // Nothing is written; the further answer is polled the same way as a frame's.
    state = State::Paused;
    after(delay_time, [this] { poll(); });
}

void I2cBootTransport::awaitData(BootOperation, int count)
{
    // wanted is kept in a member because the read is sent from the delayed action.
    wanted = count;
    collected.clear();
    state = State::Paused;
    after(delay_time, [this] {
        state = State::Collecting;
        StartROverTime();
        send(protocol::ReadLine(wanted));
    });
}

void I2cBootTransport::answer(BootReply::Kind kind, const QByteArray &data)
{
    StopROverTime();
    state = State::Idle;
    after_software_reset = false;
    // after_software_reset is cleared with the first answer. So only the start right after a
    // software reset may be resent on adapter errors.
    emit answered(BootReply{kind, data});
}

void I2cBootTransport::dealPowerDown(const Report &report, const QString &error)
{
    if (!error.isEmpty()) {
        if (setVoltage_step == 1 && error == InvalidCommand) {
            // No adjustable supply: the target is fed from the generator's channel 0.
            setVoltage_step = 3;
            send("?M SIGNAL0 DC AMPL0.0 \r\n");
            restore_line = "?M SIGNAL0 DC AMPLVDD \r\n";
            armResetLimit();
            return;
        }
        cancel();
        emit aborted(error);
        return;
    }
    // Reports that come while a pause runs are ignored, so a late "!M" cannot advance the step
    // twice.
    if (!report.startsWith("!M") || pausing.isActive())
        return;
    // Only the supply answers "!M ADJ"; the bus's close and open answer a plain "!M".
    if (setVoltage_step == 1 && !report.textBytes().startsWith("!M ADJ"))
        return;
    StopROverTime();
    // Supply path: step 1 down → 2 restore after ResetOffPause → ready after ResetOnPause.
    // Generator path: step 3 off → 4 restore → 5 startcommand again → ready.
    switch (setVoltage_step) {
    case 1:
        setVoltage_step = 2;
        after(ResetOffPause, [this] {
            restoreSupply();
            armResetLimit();
        });
        return;
    case 3:
        setVoltage_step = 4;
        after(ResetOffPause, [this] {
            restoreSupply();
            armResetLimit();
        });
        return;
    case 4:
        setVoltage_step = 5;
        after(ResetOnPause, [this] {
            send(startcommand);
            armResetLimit();
        });
        return;
    case 2:
    case 5:
        setVoltage_step = 0;
        after(ResetOnPause, [this] {
            state = State::Idle;
            emit ready();
        });
        return;
    default:
        return;
    }
}

void I2cBootTransport::DealData(const Report &report)
{
    if (state == State::Idle)
        return;
    if (state == State::SoftwareReset) {
        // Once the code is out, the adapter's reply to it plays no part: the chip restarts.
        if (setVoltage_step == 1 && report.startsWith("!W")) {
            setVoltage_step = 2;
            transfer.take(report); // the code's chunk goes; its "!D" is not awaited
            transfer.stop();
            // The chip gets reset_delay to restart. after_software_reset then lets the next start
            // frame be resent on adapter errors.
            after(reset_delay, [this] {
                state = State::Idle;
                setVoltage_step = 0;
                after_software_reset = true;
                emit ready();
            });
        } else if (setVoltage_step == 1 && (report.isOverTime() || !ReplyError(report).isEmpty())) {
            const QString error = report.isOverTime() ? QString() : ReplyError(report);
            cancel();
            emit aborted(error);
        }
        return;
    }
    if (report.isOverTime()) {
        cancel();
        emit aborted(QString());
        return;
    }
    const QString error = ReplyError(report);
    // The power-down steps receive the error text so they can switch to the generator channel on
    // an invalid command.
    if (state == State::PowerDown) {
        dealPowerDown(report, error);
        return;
    }
    if (!error.isEmpty()) {
        if (after_software_reset && frame.operation == BootOperation::Start) {
            // Still restarting: the start frame goes again, within the poll limit.
            StartROverTime();
            state = State::Paused;
            after(delay_time, [this] { writeFrame(frame); });
            return;
        }
        cancel();
        emit aborted(error);
        return;
    }
    switch (state) {
    case State::Writing:
        // The Transfer decides when the write is complete; only then does the pause and poll
        // begin.
        if (transfer.take(report).step == Transfer::Step::Written)
            written(report);
        return;
    case State::Started:
        if (report.startsWith("!D"))
            written(report);
        return;
    case State::Polling:
        if (!report.startsWith("?D"))
            return;
        switch (check_succ(report, ack)) {
        case BootAnswerClass::Ack:
            if (frame.operation == BootOperation::Start && reset_method.isEmpty()) {
                // Read once more: an answer behind this ACK means the ACK was an older one.
                StopROverTime();
                resynchronise([this] {
                    if (!drain_found)
                        return answer(BootReply::Ack);
                    // Written again once; a target that still answers twice is not in step.
                    if (start_rewritten)
                        return answer(BootReply::Nack);
                    start_rewritten = true;
                    writeFrame(frame);
                });
                return;
            }
            answer(BootReply::Ack);
            return;
        case BootAnswerClass::Nack:
            answer(BootReply::Nack);
            return;
        case BootAnswerClass::NotReady:
            // Polls repeat every delay_time until an answer shows. The limit started by the first
            // poll keeps running throughout.
            state = State::Paused;
            after(delay_time, [this] { poll(); });
            return;
        }
        return;
    case State::Collecting:
        if (!report.startsWith("?D"))
            return;
        // The data may arrive across several "?D" reports; bytes beyond wanted are dropped.
        collected += report.data();
        if (collected.size() >= wanted)
            answer(BootReply::Data, collected.left(wanted));
        return;
    case State::Draining:
        drained(report);
        return;
    default:
        return;
    }
}
