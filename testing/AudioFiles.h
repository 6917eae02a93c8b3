/*
 * Reads and writes WAV files through JUCE, loading a whole file into one float buffer together
 * with its sample rate. readWav returns nothing if the file cannot be opened, has no channels, is
 * longer than an int can index, or fails to read. writeWav always writes 32-bit float.
 */
#pragma once

// Shared by quorin_render, quorin_validator and quorin_jack_compare: 32-bit
// float WAV in and out, which keeps every sample bit for bit, so outputs can be
// compared exactly.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace quorin
{
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

inline std::optional<Audio> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // With the second argument true, the reader owns the released stream if opening succeeds, and
    // the stream is deleted if it fails.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return std::nullopt;

    Audio audio;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true))
        return std::nullopt;
    return audio;
}

inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    // JUCE output streams append to an existing file, so the old file is removed first and the new
    // WAV starts empty.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    constexpr int kFloatBits = 32;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) samples.getNumChannels(),
                                                                          kFloatBits, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();   // the writer owns it now
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

} // namespace quorin
