#pragma once

// An audio file written safely: into a hidden temporary file beside the
// target, renamed into place only once complete. Whatever fails on the way
// (a full disk, a folder that cannot be written), the temporary file goes and
// the target stays as it was.

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace quorin
{
struct OutputSpec
{
    OutputFormat format = OutputFormat::wav;
    int bitsPerSample = 24;   // 32: float (WAV only)
    double sampleRate = 48000.0;
    int channels = 2;
};

class SafeAudioFile
{
public:
    // Opens the temporary file and its writer; a problem text on failure.
    juce::String open (const juce::File& target, const OutputSpec&);
    ~SafeAudioFile();

    bool write (const juce::AudioBuffer<float>& audio, int startSample, int numSamples);

    // Completes the file and moves it to the target: over an existing one only
    // when `replace` is set. A problem text on failure, when nothing is left behind.
    juce::String commit (bool replace);

    const juce::File& temporaryFile() const noexcept { return temporary; }

private:
    juce::String failure (const juce::String& what) const;
    void discard();

    juce::File target, temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::shared_ptr<juce::Result> writeError;   // the first failed write's, ok while none
};
} // namespace quorin
