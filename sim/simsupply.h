#pragma once
// The adapter's adjustable target supply: "?M ADJ VOL<volts>" from 1.0 to 5.0 V.

#include "sim/simfunction.h"

#include <functional>
#include <vector>

class SimSupply : public SimFunction
{
public:
    bool ownsKeyword(const QByteArray &keyword) const override { return keyword == "ADJ"; }
    void configure(const QList<QByteArray> &fields, SimPort &port) override;
    bool isOpen() const override { return false; }

    double volts = 3.3;
    // Takes every setting but answers none (a reply lost on the way).
    bool silent = false;
    // Told every voltage set (the targets it feeds).
    std::vector<std::function<void(double volts)>> changed;
};
