#pragma once
// The automatic readouts of the stream pages, computed from the samples and trace points the
// plots draw from: min, max, mean, RMS, peak-to-peak and frequency of an analog window;
// frequency, period, duty cycle and edge count of a logic trace; min, max and mean of the power
// monitor's quantities between two samples. No widgets.

#include <QString>

#include <functional>

// An analog window of `count` samples taken `spacing` seconds apart.
struct AnalogReadout {
    int count = 0;
    double min = 0.0, max = 0.0, mean = 0.0, rms = 0.0;
    double peakToPeak() const { return max - min; }
    // Hz; 0 when the window holds less than one whole period (two rising crossings).
    double frequency = 0.0;
};
// The frequency comes from the rising crossings of the window's mean. A crossing counts only
// once the signal has been below mean − h and then reaches mean + h, with h a tenth of the
// peak-to-peak (noise up to a fifth of the swing makes no extra crossing), and at least
// `resolution` so that a flat signal's counting steps make none. Its time is where the signal
// passed the mean, between the two samples around it.
AnalogReadout MeasureAnalog(const std::function<double(int)> &valueAt, int count, double spacing, double resolution);

// A logic trace as the pen draws it: points (time in µs counts, level), an edge being two points
// at one time. The readout covers the points whose time lies in [from, to].
struct LogicReadout {
    int edges = 0;
    // From the first to the last rising edge in the range, so over whole periods; 0 when the
    // range holds fewer than two rising edges.
    double period = 0.0; // seconds
    double duty = 0.0;   // 0 … 1, the high share of those periods
    double frequency() const { return period > 0 ? 1.0 / period : 0.0; }
};
LogicReadout MeasureLogic(int size, const std::function<qint64(int)> &countAt, const std::function<int(int)> &levelAt,
                          qint64 from, qint64 to);

// min, max, mean of samples a … b (in either order, both included).
struct SpanStats {
    double min = 0.0, max = 0.0, mean = 0.0;
};
SpanStats MeasureSpan(const std::function<double(int)> &valueAt, int a, int b);

// The power monitor's readout between its markers, samples a … b of a window: min, max and mean
// of the voltage (V), the current (µA) and their product, the power, as a line of its label:
// "电压：最小 3.3V 最大 3.31V 平均 3.305V 电流：… 功率：…".
QString ViSpanLine(const std::function<double(int)> &volts, const std::function<double(int)> &microamps, int a, int b);

// The cells of the readout tables; "--" for what the window cannot tell.
QString ReadoutVolts(double volts);               // "2.5000V", "-12.3mV"
QString ReadoutFrequency(double hertz);           // "1.000kHz", "0.9998Hz", "--" for 0
QString ReadoutPeriod(double seconds);            // "1.000ms", "--" for 0
QString ReadoutDuty(double share, double period); // "25.0%", "--" when the period is 0
