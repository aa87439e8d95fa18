#include "buses/bittiming.h"

#include "buses/canprotocol.h"

#include <algorithm>
#include <cstdlib>

namespace bittiming {

std::vector<Row> Search(int clock_khz, int rate, int sample_limit, int error_limit)
{
    std::vector<Row> rows;
    if (clock_khz <= 0 || rate <= 0)
        return rows;
    // 25 and 3 are the largest and the smallest number of time quanta in a bit.
    const int brp_min = std::max(0, clock_khz / (25 * rate) - 1);
    const int brp_max = std::min(clock_khz / (3 * rate) - 1, MaxBrp + 1);
    for (int brp = brp_min; brp < brp_max; ++brp) {
        for (int bs1 = 0; bs1 <= 15; ++bs1) {
            for (int bs2 = 0; bs2 <= 7; ++bs2) {
                const int quanta = 3 + bs1 + bs2;
                const int got = canprotocol::BitRate(clock_khz, bs1, bs2, brp);
                const int off = std::abs(rate - got);
                // Both limits are strict; compared in integers so that 80.00 and 1.00 stay out.
                if (off * 100 >= error_limit * rate || (2 + bs1) * 100 <= sample_limit * quanta)
                    continue;
                rows.push_back({bs1, bs2, brp, got, canprotocol::SamplePoint(bs1, bs2), off * 100.0 / rate});
            }
        }
    }
    return rows;
}

} // namespace bittiming
