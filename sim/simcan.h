#pragma once
// The adapter's CAN controller: "?M CAN_NORMAL" opens it with a test mode and bit timing or
// closes it. Each data chunk is one frame record; the controller sends the frame and reports
// it back as a 19-byte record (direction 0), then every frame it receives (direction 1).
// Loopback receives the controller's own frames and nothing from the bus; silent keeps the
// controller off the bus, so its frames find no acknowledge unless they are looped back.
// The time value of a record is the controller's 16-bit timer, counting bit times of the bus.
// The controller runs at clock / ((BRP + 1) × (3 + BS1 + BS2)); a node on the bus only hears
// (and acknowledges) frames sent within 1 % of its own rate.

#include "sim/simcannode.h"
#include "sim/simfunction.h"

#include <memory>

class SimCanBootNode;

class SimCan : public SimFunction
{
public:
    // `clock_khz`: the clock of the adapter's CAN controller.
    explicit SimCan(int clock_khz);
    ~SimCan() override;

    bool ownsKeyword(const QByteArray &keyword) const override { return keyword == "CAN_NORMAL"; }
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool isOpen() const override { return open; }
    bool takesChunks() const override { return true; }
    void chunk(const QByteArray &bytes, SimPort &port) override;
    void setClock(SimClock &clock) override;
    // While the bootloader node owes answers they are sent as they become ready.
    bool streaming() const override;
    void stream(SimPort &port) override;

    // Settings of the last open.
    bool loopback = false;
    bool silent = false;
    int bs1 = 0, bs2 = 0, sjw = 0, brp = 0;
    // The other node's bit rate in kbit/s.
    int node_rate = 1000;

    // True while the controller's rate is within 1 % of the node's.
    bool inStepWithNode() const;

    // Puts a bootloader node on the bus at the node's rate, or takes it off (nullptr). While it
    // is on the bus the answering node keeps silent: the bootloader's host takes every frame it
    // receives as an answer, whatever its identifier.
    void setBootNode(std::unique_ptr<SimCanBootNode> boot);
    SimCanBootNode *bootNode() const { return boot_node.get(); }

private:
    void report(const SimCanFrame &frame, bool received, bool success, SimPort &port);

    const int clock_khz;
    bool open = false;
    quint16 timer = 0;
    SimCanNode node;
    std::unique_ptr<SimCanBootNode> boot_node;
    SimClock *clock = nullptr;
};
