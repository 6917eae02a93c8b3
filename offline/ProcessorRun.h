#pragma once

// Runs a processor over audio held in memory, block by block, the way a host
// calls processBlock. The one place that does so: quorin-render, the
// reference render, the JACK comparison, the validator, the tests and the
// benchmarks all come here, so they cannot disagree on how a buffer is cut
// into blocks.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace quorin
{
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

// Calls process (start, length) over totalSamples in blocks whose sizes cycle
// through blockSizes, starting with the first.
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

// Processes every channel of `audio` in place, in blocks whose sizes cycle
// through blockSizes. Each block is a view into `audio`, not a copy. A host's
// automation goes in beforeBlock, called with the block's index.
inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio,
                             const std::vector<int>& blockSizes,
                             const std::function<void (int blockIndex)>& beforeBlock = {})
{
    juce::MidiBuffer midi;
    int blockIndex = 0;
    forEachBlock (audio.getNumSamples(), blockSizes, [&] (int start, int length)
    {
        if (beforeBlock)
            beforeBlock (blockIndex++);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processor.processBlock (block, midi);
    });
}
} // namespace quorin
