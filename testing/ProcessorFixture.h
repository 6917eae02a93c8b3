#pragma once

#include "PluginProcessor.h"
#include "ProcessorRun.h"
#include "ExpectedParameters.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Helpers for driving a QuorinProcessor the way a host does.
namespace quorin
{
inline void setParam (QuorinProcessor& p, const char* id, float plainValue)
{
    auto* param = p.parameterState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline float rawParam (const QuorinProcessor& p, const char* id)
{
    return p.parameterState.getRawParameterValue (id)->load();
}

// What a host does to the parameters between blocks: every one moves to a
// value that differs from step to step and sweeps its range. BYPASS is on for
// one step in four, so most blocks still run the effect.
inline void moveEveryParameter (QuorinProcessor& p, int step)
{
    for (int k = 0; k < kNumParameters; ++k)
    {
        const char* id = kExpectedParameters[k].id;
        const bool isBypass = std::strcmp (id, quorin::parameterId (quorin::kBypassIndex)) == 0;
        const float normalised = isBypass ? (step % 4 == 3 ? 1.0f : 0.0f)
                                          : std::fmod (0.37f * (float) step + 0.23f * (float) k, 1.0f);
        p.parameterState.getParameter (id)->setValueNotifyingHost (normalised);
    }
}

inline std::unique_ptr<QuorinProcessor> makePrepared (double sampleRate = 48000.0, int channels = 2, int blockSize = 512)
{
    auto p = std::make_unique<QuorinProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// Deterministic test signal: a few sines, a step and some noise.
inline std::vector<float> makeSignal (int numSamples, double sampleRate, unsigned seed = 1)
{
    std::vector<float> out ((size_t) numSamples);
    juce::Random random ((juce::int64) seed);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        double v = 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                 + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1375.0 * t)
                 + 0.1 * (random.nextFloat() * 2.0f - 1.0f);
        if ((i / 4800) % 3 == 2)
            v += 0.3;
        out[(size_t) i] = (float) v;
    }
    return out;
}

// Runs `input` through the processor in blocks of `blockSize`, every channel fed
// the same input; returns the output channels.
inline std::vector<std::vector<float>> runBlocks (QuorinProcessor& p, const std::vector<float>& input, int channels, int blockSize)
{
    juce::AudioBuffer<float> audio (channels, (int) input.size());
    for (int ch = 0; ch < channels; ++ch)
        audio.copyFrom (ch, 0, input.data(), (int) input.size());
    processInBlocks (p, audio, { blockSize });

    std::vector<std::vector<float>> out;
    for (int ch = 0; ch < channels; ++ch)
        out.emplace_back (audio.getReadPointer (ch), audio.getReadPointer (ch) + input.size());
    return out;
}
} // namespace quorin
