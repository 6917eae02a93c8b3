#pragma once

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The plug-in client's headers define Component as a macro, for other
// platforms; code that names juce::Component cannot live with it.
#undef Component

#include "ProcessorControls.h"

#include <functional>
#include <memory>
#include <optional>

namespace quorin
{
// The framework's standalone window with the app's own "Options" menu: state
// files go through StateFileActions (messages that name the file, nothing
// remembered that failed), "Tempo..." sets the tempo SYNC follows, and the
// close button goes through the app so that a failed save is shown.
class MainWindow : public juce::StandaloneFilterWindow,
                   private juce::Timer
{
public:
    struct Actions
    {
        std::function<void()> saveState, loadState, showTempo, afterReset, close;
    };

    MainWindow (const juce::String& title, juce::PropertySet& settings, Actions);

    enum MenuItem
    {
        audioSettings = 1,
        tempo,
        saveState,
        loadState,
        resetState
    };

    // The window's title: the app's name, and the preset whose values the
    // controls hold ("QUORIN - Dark Ten-Repeat Wash"), marked once a
    // control has moved away from it.
    static juce::String titleFor (const juce::String& appName, const juce::String& preset, bool changedSince);

    // The name of the preset shown in the title; empty when none.
    const juce::String& presetShown() const noexcept { return shownPreset; }

private:
    void addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo) override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void closeButtonPressed() override;
    void runMenuItem (int item);
    PanelControls* presetControls();

    Actions actions;
    std::unique_ptr<ProcessorControls> controlsForPresets;
    const juce::String appName;
    juce::String shownPreset;
    bool changedSincePreset = false;
    bool iconGiven = false;
    std::optional<ParameterValues> lastValues;
};
} // namespace quorin
