#pragma once

// Hearing a preset through numbers: a phrase of plucked chords goes through a
// fresh processor with the preset loaded, followed by silence for the tail,
// and the output is measured. The preset tests and tools/preset_tool share it.

#include "PluginProcessor.h"
#include "ProcessorControls.h"
#include "ProcessorRun.h"
#include "Presets.h"

#include <cmath>

namespace quorin
{
struct Audition
{
    static constexpr double kSampleRate = 48000.0;
    static constexpr double kPhraseSeconds = 3.0;
    static constexpr double kTailSeconds = 30.0;   // past the longest free tail a host is told of (28.8 s)
    static constexpr double kPluckEverySeconds = 0.75;
    static constexpr double kPluckDecaySeconds = 0.35;
    static constexpr int kBlock = 512;
};

// Plucked chords (root, fifth and octave with a few harmonics, decaying) every
// 0.75 s for 3 s, then silence; the right channel a little brighter than the
// left, so the two differ. Peak about -6 dBFS.
inline juce::AudioBuffer<float> pluckedPhrase()
{
    const double rate = Audition::kSampleRate;
    const int phrase = (int) (Audition::kPhraseSeconds * rate);
    juce::AudioBuffer<float> audio (2, phrase + (int) (Audition::kTailSeconds * rate));
    audio.clear();

    const double roots[] { 110.0, 146.83, 98.0, 130.81 };
    const double chord[] { 1.0, 1.5, 2.0 };
    const int pluckLength = (int) (Audition::kPluckEverySeconds * rate);
    for (int i = 0; i < phrase; ++i)
    {
        const int pluck = i / pluckLength;
        const double t = (i % pluckLength) / rate;
        const double envelope = std::exp (-t / Audition::kPluckDecaySeconds) * std::min (1.0, t * 500.0);
        for (int ch = 0; ch < 2; ++ch)
        {
            double v = 0.0;
            for (const auto ratio : chord)
                for (int harmonic = 1; harmonic <= 4; ++harmonic)
                    v += std::sin (juce::MathConstants<double>::twoPi * roots[pluck % 4] * ratio * harmonic * t)
                       / (harmonic * (ch == 0 ? harmonic : 1.0 + 0.5 * (harmonic - 1)));
            audio.setSample (ch, i, (float) (0.12 * envelope * v));
        }
    }
    return audio;
}

// Presets on a processor, through the controls its panel uses.
inline juce::Result loadPreset (const Preset& preset, QuorinProcessor& processor)
{
    ProcessorControls controls (processor);
    return PresetLibrary::load (preset, controls);
}

inline juce::Result savePreset (const PresetLibrary& library, const juce::String& name, QuorinProcessor& processor)
{
    ProcessorControls controls (processor);
    return library.save (name, controls);
}

// The phrase through a processor that has loaded the preset (none: the defaults).
inline juce::AudioBuffer<float> renderPreset (const Preset* preset, juce::String& error)
{
    QuorinProcessor processor;
    processor.setRateAndBufferSizeDetails (Audition::kSampleRate, Audition::kBlock);
    if (preset != nullptr)
        if (const auto loaded = loadPreset (*preset, processor); loaded.failed())
            error = loaded.getErrorMessage();
    processor.prepareToPlay (Audition::kSampleRate, Audition::kBlock);

    auto audio = pluckedPhrase();
    processInBlocks (processor, audio, { Audition::kBlock });
    return audio;
}

struct Hearing
{
    double peakDb;       // dBFS over the whole render
    double phraseRmsDb;  // dBFS while the phrase plays
    double tailSeconds;  // after the phrase, until 50 ms windows stay below -60 dBFS
    double differenceDb; // level of (output - reference) against the reference's level
};

inline double decibels (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, 1.0e-12)); }

inline double rms (const juce::AudioBuffer<float>& audio, int start, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
            sum += (double) audio.getSample (ch, i) * audio.getSample (ch, i);
    return std::sqrt (sum / std::max (1, length * audio.getNumChannels()));
}

inline Hearing hear (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& reference)
{
    const double rate = Audition::kSampleRate;
    const int phrase = (int) (Audition::kPhraseSeconds * rate);
    const int window = (int) (0.05 * rate);

    Hearing result {};
    result.peakDb = decibels (output.getMagnitude (0, output.getNumSamples()));
    result.phraseRmsDb = decibels (rms (output, 0, phrase));

    int lastLoud = phrase;
    for (int start = phrase; start + window <= output.getNumSamples(); start += window)
        if (decibels (rms (output, start, window)) > -60.0)
            lastLoud = start + window;
    result.tailSeconds = (lastLoud - phrase) / rate;

    juce::AudioBuffer<float> difference (output);
    for (int ch = 0; ch < difference.getNumChannels(); ++ch)
        difference.addFrom (ch, 0, reference, ch, 0, reference.getNumSamples(), -1.0f);
    const int all = output.getNumSamples();
    result.differenceDb = decibels (rms (difference, 0, all)) - decibels (rms (reference, 0, all));
    return result;
}
} // namespace quorin
