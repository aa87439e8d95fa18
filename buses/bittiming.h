#pragma once
// The bit-timing search of the calculator: every BS1 / BS2 / BRP that gives a wanted rate on a
// given clock within an error limit and above a sample-point limit, in the order listed.

#include <vector>

namespace bittiming {

struct Row {
    int bs1;
    int bs2;
    int brp;
    int rate;            // whole kbit/s, rounded down
    double sample_point; // percent
    double error;        // percent
};

// The largest BRP the CAN page's timing field holds; rows above it are not listed.
constexpr int MaxBrp = 1023;

// Rows for `rate` kbit/s on `clock_khz`: the sample point strictly above `sample_limit` percent
// and the error strictly below `error_limit` percent. BRP runs outermost, then BS1, then BS2.
std::vector<Row> Search(int clock_khz, int rate, int sample_limit, int error_limit);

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
