#pragma once
// The adapter's three PWM outputs: "?M PWM<n> FREQ<f> DUTY<d> POLA<L|H> CAMS<EN|DIS>" starts
// output n or changes it while it runs (f from 1 to 10,000,000 Hz, d from 0 to 100 %),
// "?M PWM<n> CLOSE" stops it, "?M PWM0 DYN" restarts the periods of all running outputs
// together. Any other setting is answered "!M PARAM_ERROR".

#include "sim/simclock.h"
#include "sim/simfunction.h"
#include "sim/simlogic.h"

#include <array>

class SimPwm : public SimFunction
{
public:
    bool ownsKeyword(const QByteArray &keyword) const override;
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool isOpen() const override { return false; }
    void setClock(SimClock &c) override { clock = &c; }

    struct Output {
        bool running = false;
        double frequency = 0; // Hz
        double duty = 0;      // 0 … 1: the share of the period at the active level
        bool high = false;    // active level high (else low)
        bool centre = false;  // the active part centred in the period (else at its start)
        qint64 origin = 0;    // clock time (ns) at which a period starts
    };
    std::array<Output, 3> outputs;

    // The level of output n at clock time `ns`; a stopped output is low.
    int level(int n, qint64 ns) const;
    // The first moment after `ns` at which output n changes, or -1 when it does not.
    qint64 nextChange(int n, qint64 ns) const;
    // Output n as an input of the logic pen, which samples it once a µs.
    SimLogic::Input logicInput(int n) const;

private:
    SimClock *clock = &SimClock::real();
};
