#pragma once
// The adapter's serial port with its TX wired to its RX: every byte written comes back as
// received data, paced like the line (about one report per millisecond holds baud / 10000
// bytes). Settings the port does not support are refused with PARAM_ERROR.

#include "sim/simfunction.h"

class SimUart : public SimFunction
{
public:
    // The Tavrik has no pin inversion; the later models have.
    explicit SimUart(bool has_inversion) : has_inversion(has_inversion) {}

    bool ownsKeyword(const QByteArray &keyword) const override { return keyword.startsWith("UART_"); }
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool isOpen() const override { return open; }
    void transfer(const QByteArray &written, int read_count, SimPort &port) override;

    int baud = 0;
    int data_bits = 8;

private:
    bool has_inversion;
    bool open = false;
};
