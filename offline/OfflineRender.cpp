/*
 * Sets up a QuorinProcessor for an offline run and passes audio through it in host-style blocks.
 * The constructor restores state before or after preparing, as the options choose. It gives the
 * processor a fixed-tempo play head only when a tempo is set, and asks for a mono or stereo
 * layout. Problems are reported through a text, not thrown. process then hands a view of the first
 * channels to processInBlocks, and the destructor releases the processor's resources.
 */
#include "OfflineRender.h"

#include "ProcessorRun.h"

namespace quorin
{
namespace
{
constexpr int kLargestLayout = 2;
}

int processedChannels (int fileChannels)
{
    // Six file channels give 2 and one gives 1.
    return std::min (fileChannels, kLargestLayout);
}

juce::String applySetup (QuorinProcessor& processor, const Setup& setup)
{
    for (const auto& step : setup)
    {
        if (step.id.isEmpty())
        {
            // A blob restores the whole state, so it undoes any earlier parameter steps.
            processor.setStateInformation (step.state.getData(), (int) step.state.getSize());
            continue;
        }

        auto* parameter = processor.parameterState.getParameter (step.id);
        if (parameter == nullptr)
            return "no parameter " + step.id;
        // The value comes in the parameter's own units and is converted to 0..1 before it is set.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (step.value));
    }
    return {};
}

OfflineProcessor::OfflineProcessor (int fileChannels, double sampleRate, const OfflineOptions& options, juce::String& problem)
    : numChannels (processedChannels (fileChannels))
{
    // When setup comes first, a failed step returns here with the processor unprepared; the caller
    // must check problem.
    if (! options.setupAfterPrepare && (problem = applySetup (plugin, options.setup)).isNotEmpty())
        return;

    transport.bpm = options.bpm;
    // A tempo of 0 or less leaves the processor with no play head at all, as in the app.
    if (options.bpm > 0.0)
        plugin.setPlayHead (&transport);

    // Any channel count but 1 gets a stereo layout.
    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! plugin.setBusesLayout (layout))
    {
        problem = "the processor refused a " + channelSet.getDescription() + " layout";
        return;
    }
    plugin.setRateAndBufferSizeDetails (sampleRate, options.largestBlock);
    plugin.prepareToPlay (sampleRate, options.largestBlock);

    if (options.setupAfterPrepare)
        problem = applySetup (plugin, options.setup);
}

OfflineProcessor::~OfflineProcessor()
{
    plugin.releaseResources();
}

void OfflineProcessor::process (juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes)
{
    // The view borrows audio's channel pointers, so processing writes in place and channels past
    // numChannels stay untouched.
    juce::AudioBuffer<float> processed (audio.getArrayOfWritePointers(), numChannels, audio.getNumSamples());
    processInBlocks (plugin, processed, blockSizes);
}
} // namespace quorin
