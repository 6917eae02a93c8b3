// An audio file, any bytes at all, opened as quorin-render opens its inputs:
// it is refused with a reason naming the file, or it opens with a header
// inside the limits and reads to its end (at most a second of it) without a
// fault, a hang or an allocation the file does not justify.

#include "AudioInput.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

using namespace quorin;

namespace
{
constexpr int kReadFrames = 4096;
constexpr juce::int64 kMostFramesRead = 48000;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFrameworkOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const FuzzScratchFile scratch ("audio");
    fuzzRequire (scratch.write (data, size), "the scratch file is written");

    juce::String error;
    const auto reader = openAudioInput (scratch.file, error);
    if (reader == nullptr)
    {
        fuzzRequire (error.startsWith (scratch.file.getFullPathName() + ": "), "a refusal names the file and says why");
        return 0;
    }

    const auto channels = (int) reader->numChannels;
    fuzzRequire (channels >= 1 && channels <= kMaxInputChannels, "an input opened has 1 to 64 channels");
    fuzzRequire (reader->sampleRate >= kMinInputRate && reader->sampleRate <= kMaxInputRate, "an input opened has a rate in range");
    fuzzRequire (reader->lengthInSamples >= 0, "an input opened has a length");

    // The framework's FLAC reader shifts negative samples left (useSamples),
    // which UBSan stops on for any real FLAC file though C++20 defines it:
    // its headers are fuzzed here, its decoding is libFLAC's.
    if (reader->getFormatName().containsIgnoreCase ("flac"))
        return 0;

    juce::AudioBuffer<float> chunk (channels, kReadFrames);
    const auto frames = std::min (reader->lengthInSamples, kMostFramesRead);
    for (juce::int64 position = 0; position < frames; position += kReadFrames)
    {
        const auto length = (int) std::min<juce::int64> (kReadFrames, frames - position);
        reader->read (&chunk, 0, length, position, true, true);
    }
    return 0;
}
