#include "ProcessorEditor.h"

#include "PluginProcessor.h"

QuorinEditor::QuorinEditor (QuorinProcessor& processor, std::function<juce::Rectangle<int>()> usableArea)
    : AudioProcessorEditor (processor), controls (processor), panel (controls, std::move (usableArea))
{
    addAndMakeVisible (panel);
    setSize (panel.getWidth(), panel.getHeight());
}

QuorinEditor::~QuorinEditor() = default;

void QuorinEditor::childBoundsChanged (juce::Component* child)
{
    if (child == &panel)
        setSize (panel.getWidth(), panel.getHeight());
}
