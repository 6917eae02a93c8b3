#include "Editor.h"
#include "PluginProcessor.h"

QuorinEditor::QuorinEditor (QuorinProcessor& p)
    : AudioProcessorEditor (p), proc (p)
{
    setSize (kPanelWidth * proc.uiScale, kPanelHeight * proc.uiScale);
}

QuorinEditor::~QuorinEditor() = default;

void QuorinEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
