#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace quorin
{

struct ReverseEngineProbe;

// An eighth-order Butterworth low-pass from four trapezoidal state-variable
// sections, its cut-off just under the recording clock's Nyquist frequency,
// as a sampler's anti-aliasing filter would sit. prepare never clears it.
// The coefficients follow the clock alone; each channel keeps its own
// section states, so one set of coefficients serves channels on the same clock.
class ClockFollowingLowPass
{
public:
    static constexpr int kSections = 4;

    // The two integrator states of one section.
    struct Section
    {
        double s1 = 0.0;
        double s2 = 0.0;
    };

    // One channel's states, in processing order.
    using Sections = std::array<Section, kSections>;

    explicit ClockFollowingLowPass (double rate) noexcept : sampleRate (rate) {}

    // The rate changed: the coefficients must be computed afresh.
    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        cutoff = kNoCutoff;
    }

    // The coefficients for the clock rate of the coming call.
    void setClockRate (double clockRate) noexcept
    {
        const double fc = cutoffFor (clockRate, sampleRate);
        if (fc != cutoff)
            setCutoff (fc);
    }

    double process (Sections& sections, double x) const noexcept
    {
        for (int i = 0; i < kSections; ++i)
        {
            Section& s = sections[(std::size_t) i];
            const double bp = (g * (x - s.s2) + s.s1) / denominator[i];
            const double lp = s.s2 + g * bp;
            s.s1 = 2.0 * bp - s.s1;
            s.s2 = 2.0 * lp - s.s2;
            x = lp;
        }
        return x;
    }

    // The cut-off for a clock rate: a fixed share of it, above a floor and
    // below a cap that keeps the tangent finite.
    static double cutoffFor (double clockRate, double sampleRate) noexcept
    {
        return std::min (kMaxCutoffPerRate * sampleRate, std::max (kMinCutoff, kCutoffPerClock * clockRate));
    }

private:
    friend struct ReverseEngineProbe;

    static constexpr double kCutoffPerClock = 0.87;
    static constexpr double kMinCutoff = 300.0;         // Hz
    static constexpr double kMaxCutoffPerRate = 0.45;
    static constexpr double kPi = 3.14159265358979;     // as the tangent has it
    static constexpr double kNoCutoff = 0.0;            // cut-offs are always positive
    // Damping (1/Q) of the four sections of an eighth-order Butterworth low-pass.
    static constexpr double kDamping[kSections] = { 1.9615535504119261, 1.662952738883161,
                                                    1.1111358030178449, 0.39017995099339814 };

    void setCutoff (double fc) noexcept
    {
        cutoff = fc;
        g = std::tan (kPi * fc / sampleRate);
        for (int i = 0; i < kSections; ++i)
            denominator[i] = 1.0 + g * (g + kDamping[i]);
    }

    double sampleRate;
    double cutoff = kNoCutoff;
    double g = 0.0;
    double denominator[kSections] = {};
};

} // namespace quorin
