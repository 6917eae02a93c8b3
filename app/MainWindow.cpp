#include "MainWindow.h"

#include "AppIcon.h"
#include "PluginProcessor.h"
#include "PresetMenu.h"
#include "Presets.h"
#include "ProcessorControls.h"

namespace quorin
{
namespace
{
juce::Colour windowBackground()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}

// The icon the desktop entry names, drawn the same way, for docks and window
// lists that take it from the window itself.
juce::Image appIcon()
{
    constexpr int kScale = 4;   // 64 x 64 pixels
    const auto drawn = drawAppIcon (kScale);
    juce::Image icon (juce::Image::ARGB, drawn.width, drawn.height, true);
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            icon.setPixelAt (x, y, juce::Colour (drawn.at (x, y)));
    return icon;
}

// How often the title looks at the controls: a loaded preset shows at once to the eye.
constexpr int kTitleCheckMs = 250;
} // namespace

MainWindow::MainWindow (const juce::String& title, juce::PropertySet& settings, Actions actionsToUse)
    : juce::StandaloneFilterWindow (title, windowBackground(), &settings, false),
      actions (std::move (actionsToUse)),
      appName (title)
{
    setIcon (appIcon());
    startTimer (kTitleCheckMs);
}

juce::String MainWindow::titleFor (const juce::String& app, const juce::String& preset, bool changedSince)
{
    if (preset.isEmpty())
        return app;
    return app + " - " + preset + (changedSince ? " (changed)" : "");
}

void MainWindow::addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo)
{
    juce::StandaloneFilterWindow::addToDesktop (windowStyleFlags, nativeWindowToAttachTo);
    if (auto* peer = getPeer())
        peer->setIcon (appIcon());
}

// The preset the controls hold names the title; when they move away from it,
// the title keeps its name, marked as changed, until another preset is held
// or the state is reset.
void MainWindow::timerCallback()
{
    // The framework's window may be on the desktop before this class is
    // whole, so the icon also goes to it here, once.
    if (! iconGiven)
        if (auto* peer = getPeer())
        {
            peer->setIcon (appIcon());
            iconGiven = true;
        }

    auto* processor = dynamic_cast<QuorinProcessor*> (pluginHolder != nullptr ? pluginHolder->processor.get() : nullptr);
    if (processor == nullptr)
        return;
    const auto values = currentValues (ProcessorControls (*processor));
    if (lastValues == values)
        return;
    lastValues = values;

    if (const auto preset = PresetLibrary::presetHolding (values, PresetLibrary().allPresets()))
    {
        shownPreset = preset->name;
        changedSincePreset = false;
    }
    else
    {
        changedSincePreset = shownPreset.isNotEmpty();
    }
    setName (titleFor (appName, shownPreset, changedSincePreset));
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
        case resetState:
            resetToDefaultState();
            shownPreset.clear();
            actions.afterReset();
            break;
        default: break;
    }
}

void MainWindow::closeButtonPressed()
{
    actions.close();
}
} // namespace quorin
