#include "MainWindow.h"

#include "PluginProcessor.h"
#include "PresetMenu.h"
#include "ProcessorControls.h"

namespace quorin
{
namespace
{
juce::Colour windowBackground()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}
} // namespace

MainWindow::MainWindow (const juce::String& title, juce::PropertySet& settings, Actions actionsToUse)
    : juce::StandaloneFilterWindow (title, windowBackground(), &settings, false),
      actions (std::move (actionsToUse))
{
}

// "Reset to default state" replaces the processor, so the controls the
// preset items act on are those of the processor there is when they act.
PanelControls* MainWindow::presetControls()
{
    auto* processor = dynamic_cast<QuorinProcessor*> (pluginHolder->processor.get());
    controlsForPresets = processor != nullptr ? std::make_unique<ProcessorControls> (*processor) : nullptr;
    return controlsForPresets.get();
}

void MainWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, "Audio/MIDI Settings...");
    menu.addItem (tempo, "Tempo...");
    menu.addSeparator();
    menu.addItem (saveState, "Save current state...");
    menu.addItem (loadState, "Load a saved state...");
    menu.addSeparator();
    // The preset items act by themselves; they reach runMenuItem as 0.
    if (presetControls() != nullptr)
    {
        addPresetItems (menu, [safeThis = juce::Component::SafePointer<MainWindow> (this)]() -> PanelControls*
                        {
                            return safeThis != nullptr ? safeThis->presetControls() : nullptr;
                        }, this);
        menu.addSeparator();
    }
    menu.addItem (resetState, "Reset to default state");

    juce::Component::SafePointer<MainWindow> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options(), [safeThis] (int item)
    {
        if (safeThis != nullptr)
            safeThis->runMenuItem (item);
    });
}

void MainWindow::runMenuItem (int item)
{
    switch (item)
    {
        case audioSettings: pluginHolder->showAudioSettingsDialog(); break;
        case tempo:         actions.showTempo(); break;
        case saveState:     actions.saveState(); break;
        case loadState:     actions.loadState(); break;
        case resetState:    resetToDefaultState(); actions.afterReset(); break;
        default: break;
    }
}

void MainWindow::closeButtonPressed()
{
    actions.close();
}
} // namespace quorin
