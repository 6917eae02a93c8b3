#include "BlockProcessor.h"

#include "rules/Controls.h"
#include "rules/Window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace quorin
{
namespace
{
constexpr double kWindowTimeConstant = 1.05;   // seconds
constexpr double kSpeedTimeConstant  = 0.13;
constexpr double kFastTimeConstant   = 0.015;  // mix and gain
constexpr double kHalfPi = 1.5707963267948966;

// One-pole coefficient for a time constant in seconds.
double smoothingCoefficient (double timeConstant, double sampleRate) noexcept
{
    return 1.0 - std::exp (-1.0 / (timeConstant * sampleRate));
}

void glide (double& value, double target, double coefficient) noexcept
{
    value += (target - value) * coefficient;
}

bool usableRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0;
}

// Two channels whose samples lie apart in memory. Sharing samples, one
// channel's input would be the other's output, so they have to run one
// after the other.
bool apart (const float* a, const float* b, int numSamples) noexcept
{
    const std::less<const float*> before;
    return ! before (a, b + numSamples) || ! before (b, a + numSamples);
}
} // namespace

void BlockProcessor::prepare (double sampleRate, float clock, float mix) noexcept
{
    for (auto& engine : engines)
        engine.prepare (sampleRate);

    smoothedLogSeconds = std::log (bufferSeconds (clock));
    smoothedMix = mix;
}

// A rate that is not a positive finite number never reaches the smoothers:
// they keep the coefficients of the last usable one, or of a default rate
// when there has been none.
void BlockProcessor::setRate (double sampleRate) noexcept
{
    if (usableRate (sampleRate))
    {
        if (sampleRate == rate)
            return;
        rate = sampleRate;
    }
    else if (usableRate (rate))
    {
        return;
    }
    else
    {
        rate = kDefaultSampleRate;
    }

    windowCoeff = smoothingCoefficient (kWindowTimeConstant, rate);
    fastCoeff   = smoothingCoefficient (kFastTimeConstant, rate);
    speedCoeff  = smoothingCoefficient (kSpeedTimeConstant, rate);
}

// A smoother that has gone non-finite would stay so for good; it starts
// again from its target.
void BlockProcessor::restartBrokenSmoothers (const Targets& targets) noexcept
{
    for (auto [value, target] : { std::pair { &smoothedLogSeconds, targets.logSeconds },
                                  std::pair { &smoothedSpeedRatio, targets.speedRatio },
                                  std::pair { &smoothedMix, targets.mix },
                                  std::pair { &smoothedGain, targets.gain } })
        if (! std::isfinite (*value))
            *value = target;
}

// Once a smoother has settled its value stops changing, and so do the window
// and the blend weights: they are worked out again only on a change.
void BlockProcessor::updateDerived() noexcept
{
    if (smoothedLogSeconds != derivedLogSeconds)
    {
        derivedLogSeconds = smoothedLogSeconds;
        windowSeconds = std::exp (smoothedLogSeconds);
    }
    if (smoothedMix != derivedMix)
    {
        derivedMix = smoothedMix;
        wetWeight = std::sin (kHalfPi * smoothedMix);
        dryWeight = std::cos (kHalfPi * smoothedMix);
    }
}

int BlockProcessor::process (float* const* channels, int numChannels, int numSamples,
                             const BlockControls& controls, double bpm, double sampleRate) noexcept
{
    const bool syncOn = switchIsOn (controls.sync);
    const auto window = chooseWindow (controls.clock, syncOn, syncOn ? bpm : kFallbackBpm);

    const Targets targets { std::log (window.seconds), speedRatio (controls.speed), controls.mix, volumeToGain (controls.volume) };
    setRate (sampleRate);

    if (switchIsOn (controls.bypass))
    {
        smoothedGain = targets.gain;
        return window.division;
    }

    if (numSamples <= 0)
        return window.division;

    restartBrokenSmoothers (targets);
    const int engineChannels = std::min (numChannels, kEngineChannels);
    const int repeats = repeatCount (controls.repeats);

    // Engine 1 sits out a block with one channel and is out of step for good.
    if (engineChannels == 1)
        enginesInStep = false;

    if (engineChannels == kEngineChannels && enginesInStep && apart (channels[0], channels[1], numSamples))
        runInStep (channels[0], channels[1], numSamples, targets, repeats);
    else
        runOneByOne (channels, engineChannels, numSamples, targets, repeats);
    return window.division;
}

// The equal-power blend of dry and wet, times the output gain. A NaN or
// infinity coming in is not passed on: the engine keeps its own path finite.
// Inline, so a shared object's build (position independent) does not call out
// for it on every sample.
inline float BlockProcessor::blend (float wet, float dry) const noexcept
{
    const double dryPart = std::isfinite (dry) ? (double) dry * dryWeight : 0.0;
    return (float) (((double) wet * wetWeight + dryPart) * smoothedGain);
}

// Each loop on its own, out of line: inlined together they crowd the
// registers of the one that runs.
void BlockProcessor::runInStep (float* left, float* right, int numSamples, const Targets& targets, int repeats) noexcept
{
    forEachSample (numSamples, targets, [&] (int s)
    {
        const std::array<float, 2> dry { left[s], right[s] };
        const auto wet = ReverseEngine::processInStep (engines[0], engines[1], dry, windowSeconds, smoothedSpeedRatio, repeats);
        left[s] = blend (wet[0], dry[0]);
        right[s] = blend (wet[1], dry[1]);
    });
    engines[1].catchUpWith (engines[0]);
}

// Sample by sample while the controls glide. Once they have settled, the
// rest of the block runs channel by channel, a stretch of samples at a time,
// unless the channels share samples: then one channel's output is the
// other's input, and the order of the samples matters.
void BlockProcessor::runOneByOne (float* const* channels, int engineChannels, int numSamples, const Targets& targets, int repeats) noexcept
{
    const auto processSample = [&] (int s)
    {
        for (int ch = 0; ch < engineChannels; ++ch)
        {
            float& sample = channels[ch][s];
            const float dry = sample;
            sample = blend (engines[(size_t) ch].process (dry, windowSeconds, smoothedSpeedRatio, repeats), dry);
        }
    };
    int s = glideWhileMoving (numSamples, targets, processSample);
    if (engineChannels < kEngineChannels || apart (channels[0] + s, channels[1] + s, numSamples - s))
    {
        for (int ch = 0; ch < engineChannels; ++ch)
            runSettled (channels[ch] + s, numSamples - s, engines[(size_t) ch], repeats);
        return;
    }
    for (; s < numSamples; ++s)
        processSample (s);
}

// One channel's samples with the controls standing still.
void BlockProcessor::runSettled (float* samples, int numSamples, ReverseEngine& engine, int repeats) noexcept
{
    constexpr int kStretch = 256;
    std::array<float, kStretch> wet;
    for (int start = 0; start < numSamples; start += kStretch)
    {
        const int n = std::min (kStretch, numSamples - start);
        float* dry = samples + start;
        engine.processRun (dry, wet.data(), n, windowSeconds, smoothedSpeedRatio, repeats);
        for (int i = 0; i < n; ++i)
            dry[i] = blend (wet[(size_t) i], dry[i]);
    }
}

// The smoothers glide once per sample, before and independently of the
// channels, so every channel sees the same controls. A step that moves none
// of them leaves them where they are for the rest of the block (the same
// targets, the same coefficients), so once the controls have settled the
// block stops stepping them. Returns the sample from which they stand still.
template <typename Channels>
int BlockProcessor::glideWhileMoving (int numSamples, const Targets& targets, Channels&& processChannels) noexcept
{
    int s = 0;
    while (s < numSamples)
    {
        const std::array<double, 4> before { smoothedLogSeconds, smoothedSpeedRatio, smoothedMix, smoothedGain };
        glide (smoothedLogSeconds, targets.logSeconds, windowCoeff);
        glide (smoothedSpeedRatio, targets.speedRatio, speedCoeff);
        glide (smoothedMix, targets.mix, fastCoeff);
        glide (smoothedGain, targets.gain, fastCoeff);
        updateDerived();
        processChannels (s++);
        if (before == std::array<double, 4> { smoothedLogSeconds, smoothedSpeedRatio, smoothedMix, smoothedGain })
            break;
    }
    return s;
}

template <typename Channels>
void BlockProcessor::forEachSample (int numSamples, const Targets& targets, Channels&& processChannels) noexcept
{
    for (int s = glideWhileMoving (numSamples, targets, processChannels); s < numSamples; ++s)
        processChannels (s);
}

} // namespace quorin
