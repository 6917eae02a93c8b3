/*
 * Puts the panel inside the host's editor window and keeps the editor the same size as the panel.
 * controls is declared before the panel, so it already exists when the panel is built on it.
 */
#include "ProcessorEditor.h"

#include "PluginProcessor.h"

QuorinEditor::QuorinEditor (QuorinProcessor& processorToEdit, std::function<juce::Rectangle<int>()> usableArea)
    : AudioProcessorEditor (processorToEdit), controls (processorToEdit), panel (controls, std::move (usableArea))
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
