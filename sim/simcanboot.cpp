/*
 * Joins the host's CAN frames into loader frames and cuts the loader's answers back into CAN
 * frames of at most 8 bytes.
 */
#include "sim/simcanboot.h"

namespace {
constexpr int CanDataBytes = 8;
}

SimCanBootNode::SimCanBootNode(const SimBootChip &chip) : loader(chip) {}

void SimCanBootNode::setClock(SimClock &c)
{
    clock = &c;
    loader.setClock(c);
}

std::vector<SimCanFrame> SimCanBootNode::hear(const SimCanFrame &frame)
{
    // A remote frame carries nothing to the loader but still collects the answers ready by now.
    if (frame.remote)
        return ready();
    const std::chrono::nanoseconds now = clock->now();
    if (!partial.isEmpty() && now - last_heard > FrameGap)
        partial.clear();
    last_heard = now;
    answer_frame.extended = frame.extended;
    // Answers follow the latest frame heard: a standard frame at 0x7FF is answered at 0.
    answer_frame.identifier = (frame.identifier + 1) & (frame.extended ? 0x1FFFFFFFu : 0x7FFu);

    partial += frame.data;
    // A frame of fewer than 8 bytes ends the loader frame at once.
    if (frame.data.size() < CanDataBytes || loader.missing(partial) == 0) {
        loader.take(partial);
        partial.clear();
    }
    return ready();
}

std::vector<SimCanFrame> SimCanBootNode::ready()
{
    std::vector<SimCanFrame> frames;
    while (loader.answerReady()) {
        const QByteArray bytes = loader.takeAnswer();
        // An 11-byte answer goes out as frames of 8 and 3 bytes.
        for (int at = 0; at < bytes.size(); at += CanDataBytes) {
            SimCanFrame f = answer_frame;
            f.data = bytes.mid(at, CanDataBytes);
            frames.push_back(f);
        }
    }
    return frames;
}
