#pragma once

// Shared by quorin_render, quorin_validator and quorin_jack_compare: 32-bit
// float WAV in and out (it keeps every sample bit for bit, so outputs can be
// compared exactly), block sizes, and a transport that reports a tempo.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace quorintools
{
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

inline std::optional<Audio> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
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

// "1,7,64" -> {1, 7, 64}; empty when any entry is not a positive count.
inline std::vector<int> parseBlockSizes (const juce::String& text)
{
    std::vector<int> sizes;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", {}))
    {
        if (! token.trim().containsOnly ("0123456789") || token.getIntValue() <= 0)
            return {};
        sizes.push_back (token.getIntValue());
    }
    return sizes;
}

// Calls process (start, length) over totalSamples in blocks whose sizes cycle through blockSizes.
template <typename Process>
void forEachBlock (int totalSamples, const std::vector<int>& blockSizes, Process&& process)
{
    size_t next = 0;
    for (int start = 0; start < totalSamples;)
    {
        const int length = std::min (blockSizes[next], totalSamples - start);
        process (start, length);
        start += length;
        next = (next + 1) % blockSizes.size();
    }
}
} // namespace quorintools
