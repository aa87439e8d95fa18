#pragma once
// The adapter's two DAC outputs, SIGNAL0 and SIGNAL1:
//   "?M SIGNAL<k> SINE FREQ<hz> PHSE<degrees> AMPL<volts>",
//   "?M SIGNAL<k> SQUARE FREQ<hz> DUTY<percent> AMPL<volts>",
//   "?M SIGNAL<k> DC AMPL<volts>" (AMPLVDD: the target supply's voltage),
//   "?M SIGNAL<k> SINE|SQUARE|DC CLOSE".
// Frequency 0 to 42,000 Hz, phase 0 to 360°, duty 0 to 100 %, amplitude 0 to 5 V; a value
// outside or a malformed field is answered "PARAM_ERROR". A command for a running output
// replaces what it puts out. The outputs run beside any bus or stream.

#include "sim/simfunction.h"

#include <array>

class SimSupply;

class SimSignal : public SimFunction
{
public:
    explicit SimSignal(const SimSupply &supply) : supply(supply) {}

    bool ownsKeyword(const QByteArray &keyword) const override;
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool isOpen() const override { return false; }

    struct Output {
        enum Wave { Off, Sine, Square, DC } wave = Off;
        int frequency = 0;
        int phase = 0; // degrees, sine
        int duty = 0;  // percent, square
        double volts = 0;
    };
    std::array<Output, 2> outputs;

    bool running(int k) const { return outputs[size_t(k)].wave != Output::Off; }
    // The voltage of output k, `seconds` into its waveform: a sine swings between 0 V and the
    // amplitude, a square wave is at the amplitude for the duty part of each period.
    double level(int k, double seconds) const;

private:
    const SimSupply &supply;
};
