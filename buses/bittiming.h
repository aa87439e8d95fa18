#pragma once
// The bit-timing search of the calculator: every BS1 / BS2 / BRP that gives a wanted rate on a
// given clock within an error limit and above a sample-point limit, in the order listed.

#include <QString>

#include <vector>

namespace bittiming {

struct Row {
    int bs1;
    int bs2;
    int brp;
    double rate;         // kbit/s the controller really runs at: clock / ((BRP + 1) × (3 + BS1 + BS2))
    double sample_point; // percent
    int error;           // hundredths of a percent off the wanted rate, rounded up
};

// The largest BRP the CAN page's timing field holds; rows above it are not listed.
constexpr int MaxBrp = 1023;

// Rows for `rate` kbit/s on `clock_khz`: the sample point strictly above `sample_limit` percent
// and the real rate's error strictly below `error_limit` percent. BRP runs outermost, then BS1,
// then BS2.
std::vector<Row> Search(int clock_khz, int rate, int sample_limit, int error_limit);

// A rate as the table shows it: whole when exact ("500"), else with the decimals that tell it
// from a whole rate ("807.692", "5.952").
QString RateText(double rate);
// An error in hundredths of a percent as the table shows it ("0.97").
QString ErrorText(int error);

// The notice while the adapter's model, and with it the CAN clock, is not known yet.
constexpr const char *UnknownClockText = "设备类型未确定,请先打开设备！";

// The limits of the calculator's choices: ">=40%" ... ">=90%" and "<=1%" ... "<=10%".
inline int SampleLimit(int index)
{
    return 40 + 10 * index;
}
inline int ErrorLimit(int index)
{
    return 1 + index;
}

} // namespace bittiming
