#pragma once

// An audio file written safely: into a hidden temporary file beside the
// target, renamed into place only once complete. Whatever fails on the way
// (a full disk, a folder that cannot be written), the temporary file goes and
// the target stays as it was. Standard output as the target is a WAV stream,
// sent as it is made.

#include "RenderOptions.h"
#include "files/SafeWrite.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>
#include <vector>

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

private:
    juce::String failure (const juce::String& what) const;
    juce::String openWriter (std::unique_ptr<juce::OutputStream>, const OutputSpec&);
    void discard();

    juce::File target;
    SafeWrite file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool streamed = false;                      // to standard output
    std::shared_ptr<std::string> writeError;   // the first failed write's, empty while none
    int bitsPerSample = 24;
    std::vector<int> integers;                  // a block's samples at the file's depth
};
} // namespace quorin
