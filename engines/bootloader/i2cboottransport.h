#pragma once
// Bootloader frames over the adapter's I2C or SPI interface. A frame is one block write ("?W 0
// n", then "?D" chunks of at most 48 bytes, each on the "!D" of the one before); the target's
// answer is then fetched with "?R 0 1" and polled while the target is not ready, for at most
// 1500 ms from the first poll. Data bytes are fetched with "?R 0 N" under the same limit.
//
// Before a start it resets the chip as its chip map says: a power-down (bus closed and opened
// again, supply down to 1.0 V and back) or a software reset (the chip's reset code written,
// then its reset delay). Each reply a power-down reset waits for has the reset's reply limit;
// however the reset ends (done, stopped, closed, timed out, refused), the supply is back at the
// voltage it had. A chip restarting after a software reset may answer the start frame
// with an adapter error (its address not acknowledged): the start frame is then written again
// within the poll limit.
//
// A chip without a reset method may still owe answers to an exchange that a failed or stopped
// job left (the frame went out, its answer was never fetched). Before its start frame the target
// is read out until it has nothing more to say, and after the start's ACK it is read once more:
// an answer found then means the ACK taken was an older one, so the target is read out again and
// the start frame written again. The start's ACK is thus the answer to this start frame.

#include "link/transfer.h"
#include "engines/bootloader/boottransport.h"
#include "engines/pendingaction.h"

#include <QPointer>

#include <functional>

class RcvData;
struct MyTarnmap;

// Whether an answer report is an ACK, a NACK or not ready yet: the byte after the report's
// first CR LF, with the count field standing five and four places before it ("01" for the
// one byte read).
enum class BootAnswerClass { Ack, Nack, NotReady };
BootAnswerClass check_succ(const Report &report, int ack);

class I2cBootTransport : public BootTransport
{
    Q_OBJECT
public:
    static constexpr int delay_time = 1;         // ms before an answer poll
    static constexpr int PollLimit = 1500;       // ms from the first poll of a step to its answer
    static constexpr int ResetOffPause = 300;    // ms the supply stays down in a power-down reset
    static constexpr int ResetOnPause = 50;      // ms after the supply is back
    static constexpr int ResetReplyLimit = 1000; // ms for each reply a power-down reset waits for
    // Bytes of each read that empties the target's answers: the most one command leaves owed,
    // three ACKs and a read of 256 bytes.
    static constexpr int DrainCount = 0x104;

    // `startcommand`: the bus page's open command, sent again in a power-down reset.
    I2cBootTransport(RcvData *rcvClass, const QByteArray &startcommand, QObject *parent = nullptr);

    // The link, once the page has handed it over.
    void setLink(RcvData *link) { rcvClass = link; }
    // The chip's acknowledge value and reset method.
    void setChip(const MyTarnmap &chip);

    void resetTarget() override;
    void writeFrame(const BootFrame &frame) override;
    void awaitAnswer(BootOperation operation) override;
    void awaitData(BootOperation operation, int count) override;
    void cancel() override;

    // The voltage a power-down reset restores: the last one set with the supply dialog, or 3.3 V.
    QByteArray restoredVoltage() const;

public slots:
    void DealData(const Report &report) override;

private:
    enum class State {
        Idle,
        PowerDown,     // a power-down reset: waiting for the "!M" of setVoltage_step
        SoftwareReset, // the reset code: waiting for its "!W"
        Writing,       // the frame goes in `transfer`: "?W", "!W", a chunk per "!D"
        Started,       // the start frame is written: waiting for the adapter's "!D 0 1 OK"
        Polling,       // "?R 0 1" sent, waiting for the answer byte
        Collecting,    // "?R 0 N" sent, collecting N bytes
        Draining,      // "?R 0 104" sent to empty the target's answers, collecting its bytes
        Paused,        // a pause before the next command
    };

    void send(const QByteArray &line, const QByteArray &data = {});
    void written(const Report &report);
    void poll();
    // Arms the poll limit unless it already runs for this step.
    void StartROverTime();
    void StopROverTime();
    // Arms the reset's reply limit anew for the reply the reset waits for next.
    void armResetLimit();
    // Sends the command that brings the supply back, when the reset holds it down.
    void restoreSupply();
    void after(int ms, std::function<void()> action);
    void answer(BootReply::Kind kind, const QByteArray &data = {});
    void dealPowerDown(const Report &report, const QString &error);
    // Reads the target's answers out until a read holds no ACK and no NACK, within the poll
    // limit, then runs `then`; `drain_found` tells whether any answer was read out.
    void resynchronise(std::function<void()> then);
    void drainRead();
    void drained(const Report &report);

    QPointer<RcvData> rcvClass;
    QByteArray startcommand;
    int ack = 0x79;
    QString reset_method; // "", "POWER_DOWN" or "SOFTWARE"
    QByteArray reset_code;
    int reset_delay = 0;

    State state = State::Idle;
    PendingAction pausing;
    BootFrame frame; // the frame being written
    // The frame's write, and the reset code's; no limit of their own: the link's reply watch.
    Transfer transfer;
    int wanted = 0; // Collecting: bytes asked for
    QByteArray collected;
    int setVoltage_step = 0;
    // While a power-down reset holds the target supply down: the command that brings it back.
    QByteArray restore_line;
    bool writeRcommandcount = false; // the poll limit runs for this step
    bool after_software_reset = false;
    std::function<void()> when_drained;
    bool drain_found = false;
    bool start_rewritten = false; // the start frame was written again after a resynchronisation
};
