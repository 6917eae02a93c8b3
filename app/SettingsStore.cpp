/*
 * Keeps a PropertySet in one settings file. load clears the values, reads the file with a size
 * bound, parses it and fills the set. save serialises the values to XML and writes them through
 * SafeWrite's temporary file and commit. Each change restarts a timer, so a burst of edits ends in
 * one delayed save whose failure goes to onDelayedSaveFailed. keptUnreadableReason is set when the
 * path is not a regular file, or an unreadable file could not be moved aside; while it is set,
 * every save fails, so that file is never replaced.
 */
#include "SettingsStore.h"
#include "QuitSignals.h"

#include "files/SafeWrite.h"
#include "state/SettingsReader.h"
#include "state/SettingsText.h"

namespace quorin
{
namespace
{
// Values the framework stores as an element rather than as text.
bool isElementValue (const juce::String& key)
{
    return key == "audioSetup";
}

// QUORIN_temp<hex>.settings, which the next start removes should a save be cut off.
std::string temporaryName (const std::string& fileName, int)
{
    // Example: "QUORIN.settings" gives stem "QUORIN", extension ".settings" and
    // "QUORIN_temp<hex>.settings". A name with no dot, or with its only dot first, keeps the whole
    // name as stem and an empty extension.
    const auto dot = fileName.rfind ('.');
    const auto stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr (0, dot);
    const auto extension = fileName.substr (stem.size());
    return stem + "_temp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).toStdString() + extension;
}

juce::Result ensureFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();

    if (folder.exists())
        return juce::Result::fail (folder.getFullPathName() + " is a file, not a folder");

    if (auto made = folder.createDirectory(); made.failed())
        return juce::Result::fail ("cannot create the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());

    return juce::Result::ok();
}
} // namespace

SettingsStore::SettingsStore (juce::File settingsFile)
    : file (std::move (settingsFile))
{
}

SettingsStore::~SettingsStore()
{
    // A pending delayed save must not fire on a destroyed store.
    stopTimer();
}

juce::File SettingsStore::defaultFile()
{
    return juce::File ("~/.config").getChildFile (juce::String (JucePlugin_Name) + ".settings");
}

juce::String SettingsStore::temporaryFilePattern (const juce::File& settingsFile)
{
    return settingsFile.getFileNameWithoutExtension() + "_temp*" + settingsFile.getFileExtension();
}

juce::Result SettingsStore::load()
{
    // Leftovers from a cut-off save are removed before reading, so they do not pile up.
    removeStaleTemporaryFiles();
    {
        const juce::ScopedLock guard (getLock());
        // Cleared under the lock, so a failed load leaves empty settings rather than those of an
        // earlier load.
        getAllProperties().clear();
    }
    // Reset so that a new load of a usable file can save again.
    keptUnreadableReason.clear();

    const auto path = file.getFullPathName().toStdString();
    const auto kind = nodeKind (path);
    // A missing file means fresh settings and success; the first save creates it.
    if (kind == NodeKind::none)
        return juce::Result::ok();

    // A FIFO, a device or a folder is no settings file: it is neither read
    // (which could block) nor moved aside or replaced.
    if (kind != NodeKind::regular)
    {
        // Kept as the reason every later save fails with, so the node is never written.
        keptUnreadableReason = notRegularReason (kind);
        return juce::Result::fail ("the settings file " + file.getFullPathName() + " cannot be used: " + keptUnreadableReason
                                   + "; QUORIN starts with fresh settings and will not save them");
    }

    std::string bytes;
    // Moves the file aside before failing. If the move fails, moveAside sets keptUnreadableReason.
    const auto unreadable = [this] (const juce::String& why)
    {
        return juce::Result::fail (moveAside ("the settings file " + file.getFullPathName() + " cannot be read: " + why,
                                              "QUORIN starts with fresh settings"));
    };

    if (const auto problem = readRegularFile (path, kMaxSettingsBytes, bytes); ! problem.empty())
        return unreadable (problem);

    // The text is parsed only after the read was bounded by kMaxSettingsBytes.
    const auto parsed = readSettingsText (bytes.data(), bytes.size());
    if (! parsed)
        return unreadable (parsed.problem);

    // Writing straight into the pair array does not call propertyChanged, so loading does not
    // schedule a save.
    const juce::ScopedLock guard (getLock());
    for (const auto& [name, value] : *parsed.values)
        getAllProperties().set (juce::String::fromUTF8 (name.data(), (int) name.size()),
                                juce::String::fromUTF8 (value.data(), (int) value.size()));
    return juce::Result::ok();
}

juce::String SettingsStore::moveAside (const juce::String& whatIsWrong, const juce::String& outcome)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d-%H%M%S");
    // getNonexistentSibling picks a name not yet in use, so two failures in the same second do not
    // collide.
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable-" + stamp).getNonexistentSibling (false);

    if (file.moveFileTo (aside))
        return whatIsWrong + "; it was moved to " + aside.getFullPathName() + " and " + outcome;

    // Values already read stay in memory, but saves now refuse, so the unreadable file is not
    // overwritten.
    keptUnreadableReason = "it holds settings that cannot be read and could not be moved aside";
    return whatIsWrong + " and could not be moved aside; " + outcome + ", and will not save over it";
}

juce::Result SettingsStore::save()
{
    // A save now makes the pending delayed save pointless.
    stopTimer();

    const auto failure = [this] (const juce::String& reason)
    {
        return juce::Result::fail ("could not save the settings to " + file.getFullPathName() + ": " + reason);
    };

    if (keptUnreadableReason.isNotEmpty())
        return failure (keptUnreadableReason);

    if (auto folder = ensureFolder (file.getParentDirectory()); folder.failed())
        return failure (folder.getErrorMessage());

    const auto bytes = serialise();
    SafeWrite write;
    auto problem = write.begin (file.getFullPathName().toStdString(), temporaryName);
    if (problem.empty())
    {
        // A second quit signal while saving removes the temporary file.
        const QuitSignals::ScopedTemporaryFile guard (juce::File (juce::String (write.temporaryPath())));
        problem = write.write (bytes.data(), bytes.size());
        if (problem.empty())
            problem = write.commit();
    }
    return problem.empty() ? juce::Result::ok() : failure (problem);
}

std::string SettingsStore::serialise() const
{
    juce::XmlElement document (SettingsFileNames::kRootTag);
    {
        const juce::ScopedLock guard (getLock());
        // getAllProperties is not const; the const_cast is done under the lock that guards the
        // pairs.
        const auto& keys = const_cast<SettingsStore*> (this)->getAllProperties().getAllKeys();
        const auto& values = const_cast<SettingsStore*> (this)->getAllProperties().getAllValues();

        for (int i = 0; i < keys.size(); ++i)
        {
            // Text the file cannot hold would make the whole file unreadable
            // at the next start: that one value is left out instead, and said.
            if (! settingsCanHold (keys[i].toStdString()) || ! settingsCanHold (values[i].toStdString()))
            {
                if (onValueLeftOut)
                    onValueLeftOut ("the setting " + keys[i].quoted() + " holds text a settings file cannot hold (a control character "
                                    "or bytes that are not UTF-8); it is not saved in " + file.getFullPathName());
                continue;
            }

            auto* entry = document.createNewChildElement (SettingsFileNames::kValueTag);
            entry->setAttribute (SettingsFileNames::kNameAttribute, keys[i]);

            // The values kept as elements come from the device manager or
            // from a file the bounded reader accepted.
            if (isElementValue (keys[i]))
                if (auto element = juce::parseXML (values[i]))
                {
                    entry->addChildElement (element.release());
                    continue;
                }

            entry->setAttribute (SettingsFileNames::kValueAttribute, values[i]);
        }
    }
    return document.toString().toStdString();
}

void SettingsStore::removeStaleTemporaryFiles() const
{
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return;

    // Another instance on the same file may be saving right now: its
    // temporary file is seconds old at most.
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (kStaleTemporaryFileSeconds);

    for (const auto& stale : folder.findChildFiles (juce::File::findFiles, false, temporaryFilePattern (file)))
        if (stale.getLastModificationTime() < staleBefore)
            stale.deleteFile();
}

void SettingsStore::propertyChanged()
{
    // The timer needs the message thread. Without a message manager, changes are written only by
    // an explicit save.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (kSaveDelayMs);
}

void SettingsStore::timerCallback()
{
    // Stopped first so each burst of changes saves once.
    stopTimer();

    if (auto saved = save(); saved.failed() && onDelayedSaveFailed)
        onDelayedSaveFailed (saved);
}
} // namespace quorin
