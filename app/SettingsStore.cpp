#include "SettingsStore.h"
#include "AtomicFile.h"

#include "state/SettingsReader.h"

namespace quorin
{
namespace
{
constexpr const char* kFileTag = SettingsFileNames::kRootTag;
constexpr const char* kValueTag = SettingsFileNames::kValueTag;
constexpr const char* kNameAttribute = SettingsFileNames::kNameAttribute;
constexpr const char* kValueAttribute = SettingsFileNames::kValueAttribute;

// Values the framework stores as an element rather than as text.
bool isElementValue (const juce::String& key)
{
    return key == "audioSetup";
}

juce::File temporarySibling (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileNameWithoutExtension() + "_temp"
                                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                        + settingsFile.getFileExtension());
}
} // namespace

SettingsStore::SettingsStore (juce::File settingsFile)
    : file (std::move (settingsFile))
{
}

SettingsStore::~SettingsStore()
{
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
    removeStaleTemporaryFiles();
    {
        const juce::ScopedLock guard (getLock());
        getAllProperties().clear();
    }
    keptUnreadableReason.clear();

    if (! file.exists() && ! file.isSymbolicLink())
        return juce::Result::ok();

    std::string bytes;
    const auto unreadable = [this] (const juce::String& why)
    {
        return juce::Result::fail (moveAside ("the settings file " + file.getFullPathName() + " cannot be read: " + why,
                                              "QUORIN starts with fresh settings"));
    };

    if (auto read = readBoundedFile (file, kMaxSettingsBytes, bytes); read.failed())
        return unreadable (read.getErrorMessage());

    const auto parsed = readSettingsText (bytes.data(), bytes.size());
    if (! parsed)
        return unreadable (parsed.problem);

    const juce::ScopedLock guard (getLock());
    for (const auto& [name, value] : *parsed.values)
        getAllProperties().set (juce::String::fromUTF8 (name.data(), (int) name.size()),
                                juce::String::fromUTF8 (value.data(), (int) value.size()));
    return juce::Result::ok();
}

juce::String SettingsStore::moveAside (const juce::String& whatIsWrong, const juce::String& outcome)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d-%H%M%S");
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable-" + stamp).getNonexistentSibling (false);

    if (file.moveFileTo (aside))
        return whatIsWrong + "; it was moved to " + aside.getFullPathName() + " and " + outcome;

    keptUnreadableReason = "it holds settings that cannot be read and could not be moved aside";
    return whatIsWrong + " and could not be moved aside; " + outcome + ", and will not save over it";
}

juce::Result SettingsStore::save()
{
    stopTimer();

    const auto failure = [this] (const juce::String& reason)
    {
        return juce::Result::fail ("could not save the settings to " + file.getFullPathName() + ": " + reason);
    };

    if (keptUnreadableReason.isNotEmpty())
        return failure (keptUnreadableReason);

    const auto written = replaceFileAtomically (file, temporarySibling (file), serialise());
    return written.wasOk() ? written : failure (written.getErrorMessage());
}

std::string SettingsStore::serialise() const
{
    juce::XmlElement document (kFileTag);
    {
        const juce::ScopedLock guard (getLock());
        const auto& keys = const_cast<SettingsStore*> (this)->getAllProperties().getAllKeys();
        const auto& values = const_cast<SettingsStore*> (this)->getAllProperties().getAllValues();

        for (int i = 0; i < keys.size(); ++i)
        {
            auto* entry = document.createNewChildElement (kValueTag);
            entry->setAttribute (kNameAttribute, keys[i]);

            // The values kept as elements come from the device manager or
            // from a file the bounded reader accepted.
            if (isElementValue (keys[i]))
                if (auto element = juce::parseXML (values[i]))
                {
                    entry->addChildElement (element.release());
                    continue;
                }

            entry->setAttribute (kValueAttribute, values[i]);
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
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (kSaveDelayMs);
}

void SettingsStore::timerCallback()
{
    stopTimer();

    if (auto saved = save(); saved.failed() && onDelayedSaveFailed)
        onDelayedSaveFailed (saved);
}
} // namespace quorin
