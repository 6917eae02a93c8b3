#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace quorin
{
// The app's settings file, in the framework's properties format, read and
// written by the app itself:
//  - it is read with the bounded settings reader, so no file can hang or
//    crash the start; one that cannot be read is moved aside, not lost;
//  - it is written to a temporary file that then replaces it, so a failed or
//    interrupted save leaves the old file whole, and a failure says why;
//  - a read-only settings file is left as it is: saving it fails and says so;
//  - a settings path that is not a regular file (a FIFO, a device, a folder)
//    is neither read, moved aside nor replaced;
//  - a value whose text the file cannot hold is left out, and said.
class SettingsStore : public juce::PropertySet,
                      private juce::Timer
{
public:
    explicit SettingsStore (juce::File settingsFile);
    ~SettingsStore() override;

    static juce::File defaultFile();   // ~/.config/QUORIN.settings

    const juce::File& getFile() const noexcept { return file; }

    // Removes stale temporary files of earlier saves, then reads the file. A
    // file that is not there is no problem; one that cannot be read is moved
    // aside and the result says what was wrong and where it went.
    juce::Result load();

    // Writes every value now. The message names the file and the reason.
    juce::Result save();

    // Moves the file to QUORIN.settings.unreadable-<date>, keeping the values
    // read so far, so the next save does not write over what could not be
    // read. The message for the user says what was wrong, where the file
    // went, and the outcome.
    juce::String moveAside (const juce::String& whatIsWrong, const juce::String& outcome);

    // Called on the message thread when a save that followed a change failed.
    std::function<void (const juce::Result&)> onDelayedSaveFailed;

    // Called when a save leaves a value out because the file cannot hold its
    // text; the message names the setting and the file.
    std::function<void (const juce::String&)> onValueLeftOut;

    static constexpr int kSaveDelayMs = 3000;
    static constexpr int kStaleTemporaryFileSeconds = 10;

    // The name a temporary file of a save gets: QUORIN_temp<hex>.settings.
    static juce::String temporaryFilePattern (const juce::File& settingsFile);

private:
    void propertyChanged() override;
    void timerCallback() override;

    void removeStaleTemporaryFiles() const;
    std::string serialise() const;

    juce::File file;
    juce::String keptUnreadableReason;   // set while an unreadable file could not be moved aside
    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
} // namespace quorin
