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
    // The inputs peak here: the usual mixing headroom. A preset leaves them
    // below kMostPeakDb, short of clipping after the next stage's rounding.
    static constexpr double kInputPeakDb = -6.0;
    static constexpr double kMostPeakDb = -1.0;
    static constexpr double kLoopBpm = 120.0;
};

// Scales the audio so its peak is at `peakDb` dBFS.
inline void normaliseToPeak (juce::AudioBuffer<float>& audio, double peakDb)
{
    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    if (peak > 0.0f)
        audio.applyGain ((float) (std::pow (10.0, peakDb / 20.0) / peak));
}

// Plucked chords (root, fifth and octave with a few harmonics, decaying) every
// 0.75 s for 3 s, then silence; the right channel a little brighter than the
// left, so the two differ. Peak -6 dBFS.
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
    normaliseToPeak (audio, Audition::kInputPeakDb);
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

// Two bars of a drum loop at 120 BPM, then silence: a kick (a falling sine)
// on one and three, a snare (a tone and noise) on two and four, closed hats
// (high noise) on the eighths, the snare and hats a little to the sides.
// Dense transients that the repeats pile up on. Peak -6 dBFS.
inline juce::AudioBuffer<float> drumLoop()
{
    const double rate = Audition::kSampleRate;
    const double beat = 60.0 / Audition::kLoopBpm;
    const int loop = (int) (8.0 * beat * rate);
    juce::AudioBuffer<float> audio (2, loop + (int) (Audition::kTailSeconds * rate));
    audio.clear();
    juce::Random noise (17);   // the same loop every time
    float lastNoise = 0.0f;

    const auto add = [&] (double at, double seconds, double left, double right, auto&& sample)
    {
        const int start = (int) (at * rate);
        for (int i = 0; i < (int) (seconds * rate) && start + i < loop; ++i)
        {
            const float v = (float) sample (i / rate);
            audio.addSample (0, start + i, (float) left * v);
            audio.addSample (1, start + i, (float) right * v);
        }
    };
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int step = 0; step < 16; ++step)
    {
        const double at = step * beat / 2.0;
        if (step % 4 == 0)   // kick: 150 Hz falling to 50 Hz
            add (at, 0.4, 1.0, 1.0, [&] (double t) { return std::sin (twoPi * (50.0 * t + 0.04 * 100.0 * (1.0 - std::exp (-t / 0.04)))) * std::exp (-t / 0.12); });
        if (step % 4 == 2)   // snare
            add (at, 0.25, 0.8, 0.6, [&] (double t) { return (0.5 * std::sin (twoPi * 190.0 * t) + noise.nextFloat() * 2.0 - 1.0) * std::exp (-t / 0.06); });
        add (at, 0.05, 0.25, 0.35, [&] (double t)   // hat: noise, its low end taken off by differencing
             {
                 const float n = noise.nextFloat() * 2.0f - 1.0f;
                 const float high = n - lastNoise;
                 lastNoise = n;
                 return high * std::exp (-t / 0.012);
             });
    }
    normaliseToPeak (audio, Audition::kInputPeakDb);
    return audio;
}

// An input through a processor that has loaded the preset (none: the
// defaults); the plucked phrase unless another is given.
inline juce::AudioBuffer<float> renderPreset (const Preset* preset, juce::String& error,
                                              juce::AudioBuffer<float> audio = pluckedPhrase())
{
    QuorinProcessor processor;
    processor.setRateAndBufferSizeDetails (Audition::kSampleRate, Audition::kBlock);
    if (preset != nullptr)
        if (const auto loaded = loadPreset (*preset, processor); loaded.failed())
            error = loaded.getErrorMessage();
    processor.prepareToPlay (Audition::kSampleRate, Audition::kBlock);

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
