// quorin_state_tool: reads and writes the processor state kept in a settings
// file, for the end-to-end tests (and for looking at a user's settings).
//
//   quorin_state_tool show <settings-file>            prints the state XML
//   quorin_state_tool put <settings-file> <xml-file>  stores that state
//   quorin_state_tool put-raw <settings-file> <text>  stores text as "filterState"
//   quorin_state_tool put-blob <settings-file> <file> stores the file's bytes, as a state blob

#include "PluginProcessor.h"

#include <iostream>

namespace
{
constexpr const char* kStateKey = "filterState";

juce::PropertiesFile openSettings (const juce::String& path)
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    return juce::PropertiesFile (juce::File (path), options);
}

int show (const juce::String& path)
{
    auto settings = openSettings (path);
    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (settings.getValue (kStateKey)) || blob.getSize() == 0)
    {
        std::cerr << "no state in " << path << "\n";
        return 1;
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
    {
        std::cerr << "unreadable state in " << path << "\n";
        return 1;
    }
    std::cout << xml->toString().toStdString();
    return 0;
}

int put (const juce::String& path, const juce::String& text, bool raw)
{
    auto settings = openSettings (path);
    if (raw)
    {
        settings.setValue (kStateKey, text);
    }
    else
    {
        const auto xml = juce::parseXML (juce::File (text));
        if (xml == nullptr)
        {
            std::cerr << "cannot parse " << text << "\n";
            return 1;
        }
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        settings.setValue (kStateKey, blob.toBase64Encoding());
    }
    return settings.save() ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() == 2 && args[0] == "show")
        return show (args[1]);
    if (args.size() == 3 && (args[0] == "put" || args[0] == "put-raw"))
        return put (args[1], args[2], args[0] == "put-raw");
    if (args.size() == 3 && args[0] == "put-blob")
    {
        juce::MemoryBlock blob;
        if (! juce::File (args[2]).loadFileAsData (blob))
            return 1;
        return put (args[1], blob.toBase64Encoding(), true);
    }

    std::cerr << "usage: quorin_state_tool show <settings> | put <settings> <xml-file> | put-raw <settings> <text>"
                 " | put-blob <settings> <blob-file>\n";
    return 2;
}
