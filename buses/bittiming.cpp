#include "buses/bittiming.h"

#include "engines/buses/canprotocol.h"

#include <algorithm>
#include <cmath>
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
                // The real rate is clock / divisor; its error against the wanted rate is
                // |clock − rate × divisor| / (rate × divisor), compared in integers so that a
                // sample point of 80.00 and an error of 1.00 stay out of strict limits.
                const long long wanted = static_cast<long long>(rate) * (brp + 1) * quanta;
                const long long off = std::llabs(clock_khz - wanted);
                if (off * 100 >= error_limit * wanted || (2 + bs1) * 100 <= sample_limit * quanta)
                    continue;
                const int error = int((off * 10000 + wanted - 1) / wanted);
                rows.push_back({bs1, bs2, brp, canprotocol::BitRate(clock_khz, bs1, bs2, brp),
                                canprotocol::SamplePoint(bs1, bs2), error});
            }
        }
    }
    return rows;
}

QString RateText(double rate)
{
    if (rate == std::floor(rate))
        return QString::number(rate, 'f', 0);
    // A rate off a whole one by less than half a thousandth needs more decimals to show it.
    const QString text = QString::number(rate, 'f', 3);
    return text.endsWith(QLatin1String(".000")) ? QString::number(rate, 'f', 6) : text;
}

QString ErrorText(int error)
{
    return QString::asprintf("%d.%02d", error / 100, error % 100);
}

} // namespace bittiming
