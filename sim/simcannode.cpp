#include "sim/simcannode.h"

int SimCanFrame::bits() const
{
    // Start, arbitration, control, CRC, acknowledge and end fields, then three bits of gap.
    const int frame = extended ? 64 : 44;
    return frame + (remote ? 0 : 8 * int(data.size())) + 3;
}

std::optional<SimCanFrame> SimCanNode::answer(const SimCanFrame &seen) const
{
    if (seen.remote || seen.extended)
        return std::nullopt;
    SimCanFrame reply;
    reply.identifier = (seen.identifier + 1) & 0x7FF;
    reply.data = seen.data;
    for (char &c : reply.data)
        c = char(~c);
    return reply;
}
