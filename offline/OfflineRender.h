#pragma once

// The processor run offline, over audio in memory: what the reference render
// (quorin_render, which the host tests and the JACK test compare with) and the
// user's quorin-render share, so both give the same samples for the same input.

#include "PluginProcessor.h"
#include "FixedPlayHead.h"

#include <vector>

namespace quorin
{
// One step of setting the processor up: a state blob restored, or one
// parameter set in its own units. Steps apply in order, so a later one wins.
struct SetupStep
{
    juce::MemoryBlock state;   // used when id is empty
    juce::String id;
    float value = 0.0f;
};

using Setup = std::vector<SetupStep>;

struct OfflineOptions
{
    Setup setup;
    double bpm = 0.0;                 // the tempo a transport reports; 0: no transport, as in the app
    bool setupAfterPrepare = false;   // as JUCE's LV2 wrapper, which prepares before the host restores
    int largestBlock = 512;
};

// The channels the processor takes from a file: mono or stereo; of more, the first two.
int processedChannels (int fileChannels);

// Restores and sets what `setup` holds; returns a problem text, empty when all went in.
juce::String applySetup (QuorinProcessor&, const Setup&);

// A processor set up and prepared for a file's channel count and rate. Files of
// more than two channels have their first two processed; the rest is the caller's.
class OfflineProcessor
{
public:
    OfflineProcessor (int fileChannels, double sampleRate, const OfflineOptions&, juce::String& problem);
    ~OfflineProcessor();

    // Processes the first processedChannels() of `audio` in place.
    void process (juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes);

    int channels() const noexcept { return numChannels; }
    QuorinProcessor& processor() noexcept { return plugin; }

private:
    QuorinProcessor plugin;
    FixedPlayHead transport;
    int numChannels = 0;
};
} // namespace quorin
