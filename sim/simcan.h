#pragma once
// The adapter's CAN controller: "?M CAN_NORMAL" opens it with a test mode and bit timing or
// closes it. Each data chunk is one frame record; the controller sends the frame and reports
// it back as a 19-byte record (direction 0), then every frame it receives (direction 1).
// Loopback receives the controller's own frames and nothing from the bus; silent keeps the
// controller off the bus, so its frames find no acknowledge unless they are looped back.
// The time value of a record is the controller's 16-bit timer, counting bit times of the bus.

#include "sim/simcannode.h"
#include "sim/simfunction.h"

class SimCan : public SimFunction
{
public:
    bool ownsKeyword(const QByteArray &keyword) const override { return keyword == "CAN_NORMAL"; }
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool isOpen() const override { return open; }
    bool takesChunks() const override { return true; }
    void chunk(const QByteArray &bytes, SimPort &port) override;

    // Settings of the last open.
    bool loopback = false;
    bool silent = false;
    int bs1 = 0, bs2 = 0, sjw = 0, brp = 0;

private:
    void report(const SimCanFrame &frame, bool received, bool success, SimPort &port);

    bool open = false;
    quint16 timer = 0;
    SimCanNode node;
};
