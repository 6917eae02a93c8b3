#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "BlockProcessor.h"
#include "rules/Parameters.h"
#include "rules/ValueTexts.h"
#include "rules/Window.h"

namespace quorin { class ControllerLearn; }

namespace quorin
{
struct StateValues;
}

// The QUORIN audio processor: seven parameters, a reverse engine per channel
// (two at most), smoothed controls and the state the wrapper saves.
class QuorinProcessor : public juce::AudioProcessor
{
public:
    QuorinProcessor();
    ~QuorinProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Restores a state blob. A blob that cannot be read changes nothing and
    // the result says why, in words for the user ("the state is damaged (cut
    // off)"). After a load every parameter holds what the blob says, or its
    // default when the blob does not mention it.
    juce::Result restoreState (const void* data, size_t size);
    // Sets every parameter from a state that has been read.
    void restoreState (const quorin::StateValues&);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // A parameter's raw value, in its own units (rules/Parameters.h).
    float rawValue (quorin::ParameterIndex index) const noexcept { return raw[(size_t) index]->load(); }
    quorin::ParameterValues rawValues() const noexcept;

    juce::AudioProcessorValueTreeState parameterState;
    std::atomic<int> syncDivisionIndex { -1 };
    // The tempo the last block with SYNC on followed, for the panel and the
    // hosts' CLOCK text to show.
    std::atomic<double> syncTempo { quorin::kFallbackBpm };

    // The editor's pixel scale, always within kMinUiScale..kMaxUiScale.
    int getUiScale() const noexcept { return uiScale.load(); }
    void setUiScale (int scale) noexcept { uiScale.store (quorin::clampUiScale (scale)); }

    // The app's MIDI learn, offered to the panel's menu; none in a plug-in.
    // Set and read on the message thread.
    quorin::ControllerLearn* controllerLearn = nullptr;

private:
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    // SYNC and the tempo of the last synced block: CLOCK's text reads the division.
    quorin::TextContext textContext() const;

    std::atomic<int> uiScale { quorin::kDefaultUiScale };
    double currentTempo() const;

    quorin::BlockProcessor block;

    // The raw parameter values, looked up once at construction, indexed by ParameterIndex.
    std::array<std::atomic<float>*, quorin::kParameterCount> raw {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorinProcessor)
};
