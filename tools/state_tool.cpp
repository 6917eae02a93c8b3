// quorin_state_tool: reads and writes the processor state kept in a settings
// file, for the end-to-end tests (and for looking at a user's settings).
//
//   quorin_state_tool show <settings-file>            prints the state XML
//   quorin_state_tool put <settings-file> <xml-file>  stores that state (its XML, or a state file)
//   quorin_state_tool put-raw <settings-file> <text>  stores text as "filterState"
//   quorin_state_tool put-blob <settings-file> <file> stores the file's bytes, as a state blob
//
// The settings file and the states are read with the app's bounded readers, so
// a damaged or hostile one is named and refused (exit 1) rather than fed to the
// framework's parser; put-raw and put-blob store their bytes unchecked, which
// is what the tests of the app's own reading need. The file is written as the
// app writes it.

#include "StateInput.h"
#include "SettingsStore.h"

#include "state/Base64.h"
#include "state/StateReader.h"

#include <iostream>

namespace
{
constexpr const char* kStateKey = "filterState";

int failed (const juce::String& problem)
{
    std::cerr << "quorin_state_tool: " << problem << "\n";
    return 1;
}

int show (const juce::File& file)
{
    juce::String problem;
    const auto settings = quorin::readSettingsFile (file, problem);
    if (! settings)
        return failed (problem);

    const auto entry = settings->find (kStateKey);
    const auto blob = entry != settings->end() ? quorin::decodeFrameworkBase64 (entry->second, quorin::kMaxStateBlobBytes) : std::nullopt;
    if (! blob || blob->empty())
        return failed ("no state in " + file.getFullPathName());

    const auto xml = quorin::stateXmlFromBlob (blob->data(), blob->size(), problem);
    if (xml == nullptr)
        return failed ("unreadable state in " + file.getFullPathName() + ": " + problem);

    std::cout << xml->toString().toStdString();
    return 0;
}

int store (const juce::File& file, const juce::String& value)
{
    // Checked first: the app's store would move an unreadable file aside.
    juce::String problem;
    if (! quorin::readSettingsFile (file, problem))
        return failed (problem);

    quorin::SettingsStore settings (file);
    if (const auto loaded = settings.load(); loaded.failed())
        return failed (loaded.getErrorMessage());

    settings.setValue (kStateKey, value);
    if (const auto saved = settings.save(); saved.failed())
        return failed (saved.getErrorMessage());
    return 0;
}

int put (const juce::File& file, const juce::File& state)
{
    juce::String problem;
    const auto blob = quorin::readStateArgument (state, problem);
    return blob ? store (file, blob->toBase64Encoding()) : failed (problem);
}

int putBlob (const juce::File& file, const juce::File& blobFile)
{
    juce::MemoryBlock blob;
    if (! blobFile.loadFileAsData (blob))
        return failed ("cannot read " + blobFile.getFullPathName());
    return store (file, blob.toBase64Encoding());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto file = [&] (int index) { return juce::File::getCurrentWorkingDirectory().getChildFile (args[index]); };

    if (args.size() == 2 && args[0] == "show")
        return show (file (1));
    if (args.size() == 3 && args[0] == "put")
        return put (file (1), file (2));
    if (args.size() == 3 && args[0] == "put-raw")
        return store (file (1), args[2]);
    if (args.size() == 3 && args[0] == "put-blob")
        return putBlob (file (1), file (2));

    std::cerr << "usage: quorin_state_tool show <settings> | put <settings> <xml-file> | put-raw <settings> <text>"
                 " | put-blob <settings> <blob-file>\n";
    return 2;
}
