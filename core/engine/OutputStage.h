#pragma once

#include "engine/WindowPoints.h"

#include <cmath>
#include <cstdint>

namespace quorin
{

struct ReverseEngineProbe;

// What follows the taps and what drives the clock's wander: the tone
// low-pass whose cut-off falls as the window grows, the fixed output
// low-pass and gain, a faint white noise, and the slow random drift of the
// recording clock. One generator drives both the drift and the noise. The
// coefficients, the noise and the drift never depend on the input: channels
// on the same clock share them, and each keeps its own two filter states.
class OutputStage
{
public:
    // One channel's filter states.
    struct Filters
    {
        double tone = 0.0;
        double output = 0.0;
    };

    // The generator's first step is taken at once: each call leaves the
    // drift of the next call ready (see stepDrift).
    explicit OutputStage (double rate) noexcept : sampleRate (rate)
    {
        stepDrift();
    }

    // The output low-pass restarts; the tone, the generator and the drift carry over.
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        outputCoeff = 1.0 - std::exp (-kOutputLowPassOmega / sampleRate);
    }

    static void restartOutputLowPass (Filters& filters) noexcept
    {
        filters.output = 0.0;
    }

    // The tone's cut-off follows the window length.
    void setWindow (double seconds) noexcept
    {
        toneCoeff = 1.0 - std::exp (-kTwoPi * toneCutoff (seconds) / sampleRate);
    }

    // The clock's relative deviation for the coming call.
    double currentDrift() const noexcept { return drift; }

    // Steps the generator for the drift of the call after this one. Each call
    // takes this step after its noise, so the generator runs in the same
    // order as if the call began with it.
    void stepDrift() noexcept
    {
        generator = step (generator);
        const double u = (generator >> kDriftShift) * kDriftUnit - 1.0;
        drift = kDriftLeak * drift + kDriftStep * u;
    }

    // The tone low-pass.
    double tone (Filters& filters, double wet) const noexcept
    {
        filters.tone = filters.tone + (wet - filters.tone) * toneCoeff;
        return filters.tone;
    }

    // Steps the generator for this call's noise, the same for every channel.
    double nextNoise() noexcept
    {
        generator = step (generator);
        return ((generator >> kNoiseShift) * kNoiseUnit - 1.0) * kNoiseLevel;
    }

    // The output low-pass, gain and noise: the engine's result.
    float finish (Filters& filters, double x, double noise) const noexcept
    {
        filters.output = filters.output + (x - filters.output) * outputCoeff;
        return static_cast<float> (noise + kOutputGain * filters.output);
    }

    // Tone cut-off in Hz for a window length: a straight line in log frequency
    // against log seconds between neighbouring points of kToneCutoffs.
    static double toneCutoff (double seconds) noexcept
    {
        const auto& ws = WindowPoints::kSeconds;
        if (seconds < ws[4])
            return kToneCutoffs[4];
        if (seconds > ws[0])
            return kToneCutoffs[0];

        const double lnSeconds = std::log (seconds);
        const int i = lnSeconds >= kLnWindowPoints[1] ? 1 : lnSeconds >= kLnWindowPoints[2] ? 2 : lnSeconds >= kLnWindowPoints[3] ? 3 : 4;
        const double u = (std::log (ws[i - 1]) - lnSeconds) / (std::log (ws[i - 1]) - std::log (ws[i]));
        return std::exp (u * std::log (kToneCutoffs[i]) + (1.0 - u) * std::log (kToneCutoffs[i - 1]));
    }

    // Tone cut-off in Hz at each of WindowPoints::kSeconds.
    static constexpr double kToneCutoffs[WindowPoints::kCount] = { 440.0, 490.0, 560.0, 1900.0, 20000.0 };

private:
    friend struct ReverseEngineProbe;

    // A linear congruential generator.
    static constexpr std::uint32_t kSeed = 22222;
    static constexpr std::uint32_t kMultiplier = 1664525u;
    static constexpr std::uint32_t kIncrement = 1013904223u;
    // The drift draws the top 24 bits as a value in [-1, 1) and leaks slowly back to 0.
    static constexpr int kDriftShift = 8;
    static constexpr double kDriftUnit = 1.1920928955078125e-07;   // 2^-23
    static constexpr double kDriftLeak = 0.99995;
    static constexpr double kDriftStep = 0.00002;
    // The noise draws the top 23 bits as a value in [-1, 1), scaled to its level.
    static constexpr int kNoiseShift = 9;
    static constexpr double kNoiseUnit = 2.384185791015625e-07;    // 2^-22
    static constexpr double kNoiseLevel = 0.0005;
    static constexpr double kOutputLowPassOmega = 75398.22368615496;   // 2 x 3.14159265358979 x 12 kHz
    static constexpr double kOutputGain = 1.35;
    static constexpr double kTwoPi = 6.2831853;                    // as the one-pole coefficients have it
    // Natural logarithms of WindowPoints::kSeconds[1..3], against which the tone segment is chosen.
    static constexpr double kLnWindowPoints[4] = { 0.0, 0.7650491498490232, 0.29050308963848276, -0.5306882528622425 };

    static std::uint32_t step (std::uint32_t state) noexcept
    {
        return state * kMultiplier + kIncrement;
    }

    double sampleRate;
    double outputCoeff = 0.0;
    double toneCoeff = 0.0;
    std::uint32_t generator = kSeed;
    double drift = 0.0;
};

} // namespace quorin
