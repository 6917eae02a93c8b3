#pragma once

#include "PluginProcessor.h"
#include "ProcessorRun.h"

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
