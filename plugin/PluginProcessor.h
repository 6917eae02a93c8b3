#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "BlockProcessor.h"
#include "rules/Controls.h"
#include "rules/Parameters.h"
#include "rules/ValueTexts.h"
#include "rules/Window.h"
#include "state/StateReader.h"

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

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The control rules live in the core (rules/Window.h, rules/Controls.h);
    // these names stay for the processor's callers.
    static const juce::StringArray kDivLabels;
    static constexpr double kFallbackBpm = quorin::kFallbackBpm;
    using WindowChoice = quorin::WindowChoice;
    static WindowChoice chooseWindow (float clock, bool syncOn, double bpm) { return quorin::chooseWindow (clock, syncOn, bpm); }

    // Parameter IDs, as hosts and saved states know them.
    static constexpr const char* kMixId     = quorin::kParameters[quorin::kMixIndex].id;
    static constexpr const char* kClockId   = quorin::kParameters[quorin::kClockIndex].id;
    static constexpr const char* kSpeedId   = quorin::kParameters[quorin::kSpeedIndex].id;
    static constexpr const char* kVolumeId  = quorin::kParameters[quorin::kVolumeIndex].id;
    static constexpr const char* kRepeatsId = quorin::kParameters[quorin::kRepeatsIndex].id;
    static constexpr const char* kSyncId    = quorin::kParameters[quorin::kSyncIndex].id;
    static constexpr const char* kBypassId  = quorin::kParameters[quorin::kBypassIndex].id;

    static bool switchIsOn (float rawSwitch) noexcept { return quorin::switchIsOn (rawSwitch); }
    static constexpr float kMuteBelowVolume = quorin::kMuteBelowVolume;
    static double volumeToDecibels (float volume) { return quorin::volumeToDecibels (volume); }
    static double volumeToGain (float volume) { return quorin::volumeToGain (volume); }

    juce::AudioProcessorValueTreeState parameterState;
    std::atomic<int> syncDivisionIndex { -1 };
    // The tempo the last block with SYNC on followed, for the panel and the
    // hosts' CLOCK text to show.
    std::atomic<double> syncTempo { quorin::kFallbackBpm };

    // The editor's pixel scale, always within kMinUiScale..kMaxUiScale.
    int getUiScale() const noexcept { return uiScale.load(); }
    void setUiScale (int scale) noexcept { uiScale.store (quorin::clampUiScale (scale)); }

private:
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    // SYNC and the tempo of the last synced block: CLOCK's text reads the division.
    quorin::TextContext textContext() const;
    void applyState (const quorin::StateValues&);
    juce::ValueTree liveStateTree() const;

    std::atomic<int> uiScale { quorin::kDefaultUiScale };
    double currentTempo() const;

    quorin::BlockProcessor block;

    // Raw parameter values, looked up by ID once at construction.
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* clockValue = nullptr;
    std::atomic<float>* speedValue = nullptr;
    std::atomic<float>* volumeValue = nullptr;
    std::atomic<float>* repeatsValue = nullptr;
    std::atomic<float>* syncValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorinProcessor)
};
