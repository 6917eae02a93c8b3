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

    // What a cut-off sets: the tangent and each section's denominator. No
    // initial values, so a stretch's worth on the stack costs no clearing.
    struct Coefficients
    {
        double g;
        double denominator[kSections];
    };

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
            x = runSection (sections[(std::size_t) i], x, coefficients.g, coefficients.denominator[i]);
        return x;
    }

    // The coefficients the coming call will use.
    const Coefficients& current() const noexcept { return coefficients; }

    // x[i] = process (sections, x[i]) with each[i]'s coefficients, for i from
    // 0 to count - 1, to the last bit. Within a sample every section waits on
    // the one before it, and each waits on a division: one sample after the
    // other, that chain is most of a mono call's time. Here the sections run
    // staggered instead, section k on sample t - k at step t, so the four of a
    // step depend on nothing of each other and their divisions overlap.
    static void processStaggered (Sections& sections, const Coefficients* each, double* x, int count) noexcept
    {
        Sections local = sections;   // kept in registers, never reloaded through x
        const auto runSample = [&] (int k, int i)
        {
            x[i] = runSection (local[(std::size_t) k], x[i], each[i].g, each[i].denominator[k]);
        };
        const int steps = count + kSections - 1;
        for (int t = 0; t < steps; ++t)
        {
            if (t >= kSections - 1 && t < count)
            {
                for (int k = 0; k < kSections; ++k)
                    runSample (k, t - k);
            }
            else
            {
                for (int k = 0; k < kSections; ++k)
                    if (t - k >= 0 && t - k < count)
                        runSample (k, t - k);
            }
        }
        sections = local;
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

    // One trapezoidal state-variable section: the low-pass output for x.
    static double runSection (Section& s, double x, double g, double denominator) noexcept
    {
        const double bp = (g * (x - s.s2) + s.s1) / denominator;
        const double lp = s.s2 + g * bp;
        s.s1 = 2.0 * bp - s.s1;
        s.s2 = 2.0 * lp - s.s2;
        return lp;
    }

    void setCutoff (double fc) noexcept
    {
        cutoff = fc;
        const double g = std::tan (kPi * fc / sampleRate);
        coefficients.g = g;
        for (int i = 0; i < kSections; ++i)
            coefficients.denominator[i] = 1.0 + g * (g + kDamping[i]);
    }

    double sampleRate;
    double cutoff = kNoCutoff;
    Coefficients coefficients {};
};

} // namespace quorin
