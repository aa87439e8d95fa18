#pragma once
// A node on the simulated CAN bus whose bootloader takes the programmers' frames. The host cuts
// each frame into CAN frames of 8 bytes and a last one with the rest, so a CAN frame of fewer
// than 8 bytes ends a frame; one of 8 ends it when the loader lacks no more bytes, which the
// frame's length bytes tell. A frame left unfinished for FrameGap is dropped. Each answer goes
// out as CAN frames once the loader has it ready: one byte (ACK or NACK), the bytes of a read
// in frames of 8 and the rest, a CRC or a word as one 4-byte frame. The node answers at the
// identifier after the host's, and it hears data frames only.

#include "sim/simboottarget.h"
#include "sim/simcannode.h"

#include <chrono>
#include <vector>

class SimCanBootNode
{
public:
    static constexpr std::chrono::milliseconds FrameGap{1000};

    explicit SimCanBootNode(const SimBootChip &chip);

    SimBootTarget &target() { return loader; }
    void setClock(SimClock &clock);

    // A frame seen on the bus; the answers ready by now.
    std::vector<SimCanFrame> hear(const SimCanFrame &frame);
    // The answers that have become ready since.
    std::vector<SimCanFrame> ready();
    // True while the loader owes an answer.
    bool answering() const { return loader.answerPending(); }
    // True while the node holds the first CAN frames of a frame whose rest has not come.
    bool midFrame() const { return !partial.isEmpty(); }

private:
    SimBootTarget loader;
    SimClock *clock = &SimClock::real();
    QByteArray partial;
    std::chrono::nanoseconds last_heard{0};
    SimCanFrame answer_frame; // the identifier and type of the answers
};
