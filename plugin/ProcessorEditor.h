#pragma once

#include "Panel.h"
#include "ProcessorControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QuorinProcessor;

// The processor's editor in the app and in a VST3 host: the panel over the
// processor's controls, the editor sized as the panel sizes itself.
class QuorinEditor : public juce::AudioProcessorEditor
{
public:
    // usableArea: as for QuorinPanel.
    explicit QuorinEditor (QuorinProcessor&, std::function<juce::Rectangle<int>()> usableArea = {});
    ~QuorinEditor() override;

    QuorinPanel& getPanel() noexcept { return panel; }

    void childBoundsChanged (juce::Component*) override;

private:
    quorin::ProcessorControls controls;
    QuorinPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorinEditor)
};
