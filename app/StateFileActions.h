#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class QuorinProcessor;

namespace quorin
{
// The extension the app gives the state files it saves; any name loads.
inline constexpr const char* kStateFileSuffix = ".quorin";

// "Save current state..." and "Load a saved state..." for the app's window:
// a file that cannot be loaded or written gets a message naming it and what
// is wrong, and changes nothing; only a file that worked is remembered as
// the last one ("lastStateFile").
class StateFileActions
{
public:
    using TellUser = std::function<void (const juce::String& title, const juce::String& message)>;

    StateFileActions (juce::PropertySet& settings, std::function<QuorinProcessor*()> currentProcessor, TellUser);

    void askToSave (const juce::String& presetName = {});
    void askToLoad();

    juce::Result saveTo (const juce::File&);
    juce::Result loadFrom (const juce::File&);

    juce::File lastFile() const;

    // What "Save current state..." proposes: the last file, or a file named
    // after the preset shown (else "QUORIN state") with the state files'
    // extension, in the last file's folder or in Documents.
    juce::File proposedSaveFile (const juce::String& presetName = {}) const;

    // A name chosen without an extension gets the state files' one.
    static juce::File withStateSuffix (const juce::File&);

    // Remembers file as the last state file, in a form the settings file holds.
    static void remember (juce::PropertySet& settings, const juce::File& file);

    static constexpr const char* kLastFileKey = "lastStateFile";
    static constexpr const char* kSaveTitle = "Error whilst saving";
    static constexpr const char* kLoadTitle = "Error whilst loading";

private:
    juce::Result withFile (const juce::File&, juce::Result (*action) (QuorinProcessor&, const juce::File&), const char* failureTitle);

    juce::PropertySet& settings;
    std::function<QuorinProcessor*()> processor;
    TellUser tellUser;
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace quorin
