#pragma once

// The picture of one render: the input's and the output's waveforms one above
// the other and the output's spectrogram, with time and level scales, in the
// panel's colours. Gathered while the audio streams by, in memory that does
// not grow with the file's length.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <complex>
#include <cstdint>
#include <vector>

namespace quorin
{
class RenderPlot
{
public:
    // `longestFrames`: the most the output can run to (the input and the longest tail).
    RenderPlot (double sampleRate, std::int64_t longestFrames);

    void addInput (const juce::AudioBuffer<float>& audio, int numSamples);
    void addOutput (const juce::AudioBuffer<float>& audio, int numChannels, int startSample, int numSamples);

    // The plot of what was gathered; the input ends at inputFrames, the output at outputFrames.
    juce::Image draw (const juce::String& title, std::int64_t inputFrames, std::int64_t outputFrames) const;

    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 640;

private:
    // The lowest and highest sample of a stretch of time, over all channels.
    struct Extent
    {
        float low = 0.0f, high = 0.0f;
        bool seen = false;
        void add (float lowest, float highest) noexcept;
    };

    class Waveform
    {
    public:
        explicit Waveform (std::int64_t longestFrames);
        void add (const juce::AudioBuffer<float>& audio, int numChannels, int startSample, int numSamples);
        Extent over (std::int64_t fromFrame, std::int64_t toFrame) const;

    private:
        std::vector<Extent> buckets;
        std::int64_t framesPerBucket;
        std::int64_t position = 0;
    };

    // Magnitudes in dB per frequency row, one column per `hop` output frames.
    class Spectrogram
    {
    public:
        Spectrogram (double sampleRate, std::int64_t longestFrames, int rows);
        void add (float midSample);
        float level (std::int64_t frame, int row) const;   // dBFS, row 0 the lowest frequency
        double rowFrequency (double row) const;

    private:
        void analyse();

        double sampleRate;
        int rows;
        std::int64_t hop;
        std::vector<float> recent;   // the last kFftSize samples, a ring
        std::vector<float> window;
        std::vector<std::complex<float>> scratch;
        std::int64_t position = 0;
        std::vector<std::vector<float>> columns;
    };

    void drawWaveform (juce::Graphics&, juce::Rectangle<int> area, const Waveform&, std::int64_t frames,
                       std::int64_t axisFrames, juce::Colour, const juce::String& label) const;
    void drawSpectrogram (juce::Graphics&, juce::Rectangle<int> area, std::int64_t frames) const;
    void drawTimeAxis (juce::Graphics&, juce::Rectangle<int> area, std::int64_t frames) const;

    double sampleRate;
    Waveform input, output;
    Spectrogram spectrogram;
};
} // namespace quorin
