#pragma once
// The simulated adapter's time. Its chips measure their write cycles and busy times on it, and
// its link paces the reports on it. Every part of the simulator runs on the steady clock until
// it is given another; tests give it a SimManualClock and move that on instead of waiting.

#include <QtGlobal>

#include <atomic>
#include <chrono>

class SimClock
{
public:
    virtual ~SimClock() = default;

    // Monotonic time since the clock's own start.
    virtual std::chrono::nanoseconds now() const = 0;
    // Returns once the clock has reached `until`.
    virtual void waitUntil(std::chrono::nanoseconds until) = 0;

    // The steady clock: waits take real time.
    static SimClock &real();
};

// A clock that stands still until it is moved. A test moves it with advance(); a wait moves it
// to the end of the wait at once, so that the time a paced link spends passes without anybody
// waiting for it. It may be read and moved from several threads.
class SimManualClock : public SimClock
{
public:
    std::chrono::nanoseconds now() const override;
    void waitUntil(std::chrono::nanoseconds until) override;

    void advance(std::chrono::nanoseconds step);

private:
    std::atomic<qint64> time{0}; // nanoseconds
};
