/*
 * Saves and loads the processor's state through file choosers, and remembers the last file that
 * worked in the given property set. askToSave and askToLoad open an asynchronous chooser whose
 * callback calls saveTo or loadFrom. Both go through withFile, which asks the processor callback
 * for a target, runs the save or load function, then either stores the path or reports the failure
 * through tellUser. lastFile decodes the stored path; proposedSaveFile reads the stored value as
 * it is.
 */
#include "StateFileActions.h"

#include "PluginProcessor.h"
#include "StateFiles.h"
#include "state/SettingsText.h"

namespace quorin
{
StateFileActions::StateFileActions (juce::PropertySet& settingsToUse, std::function<QuorinProcessor*()> currentProcessor,
                                    TellUser tell)
    : settings (settingsToUse), processor (std::move (currentProcessor)), tellUser (std::move (tell))
{
}

juce::File StateFileActions::lastFile() const
{
    // pathFromStored turns the encoded form written by remember back into the path's bytes.
    const auto remembered = pathFromStored (settings.getValue (kLastFileKey).toStdString());
    // The string is built from a begin and an end pointer, so it takes exactly size() bytes, read
    // as UTF-8.
    const auto path = juce::String (juce::CharPointer_UTF8 (remembered.data()), juce::CharPointer_UTF8 (remembered.data() + remembered.size()));
    // An empty or relative stored value falls back to the Documents folder.
    if (juce::File::isAbsolutePath (path))
        return juce::File (path);
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void StateFileActions::remember (juce::PropertySet& settings, const juce::File& file)
{
    // A path the settings file cannot hold as it is (a control character, a
    // byte that is not UTF-8) is kept encoded, so the next start reads it.
    settings.setValue (kLastFileKey, juce::String (storedPath (file.getFullPathName().toStdString())));
}

// A state file saved or loaded is remembered; a failure is told with its title.
juce::Result StateFileActions::withFile (const juce::File& file, juce::Result (*action) (QuorinProcessor&, const juce::File&),
                                         const char* failureTitle)
{
    auto* target = processor();
    // With no current processor the call fails with "no processor", which is reported like any
    // other failure.
    auto result = target != nullptr ? action (*target, file) : juce::Result::fail ("no processor");

    // Only a success overwrites the remembered file, so a failed attempt keeps the previous one.
    if (result.wasOk())
        remember (settings, file);
    else
        tellUser (failureTitle, result.getErrorMessage());
    return result;
}

juce::Result StateFileActions::saveTo (const juce::File& file)
{
    return withFile (file, saveStateFile, kSaveTitle);
}

juce::Result StateFileActions::loadFrom (const juce::File& file)
{
    return withFile (file, loadStateFile, kLoadTitle);
}

juce::File StateFileActions::proposedSaveFile (const juce::String& presetName) const
{
    const auto remembered = settings.getValue (kLastFileKey);
    const bool hasLast = juce::File::isAbsolutePath (remembered);
    // With a last file and no preset name, the last file itself is proposed. A stored
    // "/songs/take" becomes "/songs/take.quorin".
    if (hasLast && presetName.isEmpty())
        return withStateSuffix (juce::File (remembered));

    const auto folder = hasLast ? juce::File (remembered).getParentDirectory()
                                : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // A preset "Wide" with last file "/songs/a.quorin" gives "/songs/Wide.quorin".
    // createLegalFileName removes characters that file names cannot hold.
    const auto name = juce::File::createLegalFileName (presetName.isNotEmpty() ? presetName : juce::String ("QUORIN state"));
    return folder.getChildFile (name + kStateFileSuffix);
}

juce::File StateFileActions::withStateSuffix (const juce::File& file)
{
    // hasFileExtension ("") is true only when there is no extension, so "mix.wav" is kept as it
    // is.
    return file.hasFileExtension ("") ? file.withFileExtension (kStateFileSuffix) : file;
}

void StateFileActions::askToSave (const juce::String& presetName)
{
    // The chooser is a member so it outlives this call while the dialog is open; a new request
    // replaces the previous chooser.
    chooser = std::make_unique<juce::FileChooser> ("Save current state", proposedSaveFile (presetName),
                                                   juce::String ("*") + kStateFileSuffix);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& fc)
                          {
                              // A cancelled dialog yields an empty File and does nothing.
                              if (fc.getResult() != juce::File())
                                  saveTo (withStateSuffix (fc.getResult()));
                          });
}

void StateFileActions::askToLoad()
{
    // No wildcard is given, so any file can be picked for loading.
    chooser = std::make_unique<juce::FileChooser> ("Load a saved state", lastFile());
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fc)
                          {
                              if (fc.getResult() != juce::File())
                                  loadFrom (fc.getResult());
                          });
}
} // namespace quorin
