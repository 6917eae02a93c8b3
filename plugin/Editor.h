#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuorinProcessor;

// The QUORIN panel: 528 x 288 panel pixels shown at an integer scale.
class QuorinEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuorinEditor (QuorinProcessor&);
    ~QuorinEditor() override;

    void paint (juce::Graphics&) override;

    static constexpr int kPanelWidth = 528;
    static constexpr int kPanelHeight = 288;

private:
    QuorinProcessor& proc;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorinEditor)
};
