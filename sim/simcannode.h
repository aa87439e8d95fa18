#pragma once
// A node on the simulated CAN bus beside the adapter, so that traffic flows both ways: it
// answers every standard data frame it sees with a frame of its own.

#include <QByteArray>

#include <optional>

struct SimCanFrame {
    bool remote = false;
    bool extended = false;
    quint32 identifier = 0;
    QByteArray data; // 0 to 8 bytes; a remote frame carries its length here too

    // Bits the frame takes on the bus with the gap after it (bit stuffing not counted).
    int bits() const;
};

class SimCanNode
{
public:
    // The answer goes out at the next standard identifier with the bytes inverted.
    std::optional<SimCanFrame> answer(const SimCanFrame &seen) const;
};
