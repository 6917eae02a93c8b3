#pragma once

// Loading QUORIN's LV2 build through our own lilv host (NativeLv2.h) and the
// VST3 build through JUCE's plug-in hosting, and moving the plug-in's state
// blob in and out of each format's host state.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace quorin
{
enum class Format { lv2, vst3 };

juce::String formatName (Format);

// One plug-in format under test: where its build lives and how a host finds it.
struct PluginUnderTest
{
    Format format;
    juce::PluginDescription description;
};

class PluginHost
{
public:
    PluginHost();

    // Returns an error text on failure.
    juce::String find (Format, const juce::File& bundle, PluginUnderTest& found);

    std::unique_ptr<juce::AudioPluginInstance> create (const PluginUnderTest&, double sampleRate, int blockSize,
                                                       juce::String& error);

private:
    juce::AudioPluginFormatManager formats;
};

// The blob the processor's getStateInformation wrote, taken out of the host's
// state for the plug-in (VST3: an XML wrapper whose component state is the blob
// plus the wrapper's trailer); for the LV2, its port values and scale written
// as such a blob.
std::optional<juce::MemoryBlock> exportBlob (Format, juce::AudioPluginInstance&);

// Hands a blob to the plug-in the way the host would restore a session.
bool importBlob (Format, juce::AudioPluginInstance&, const juce::MemoryBlock& blob);

// The "PARAMS" XML inside a blob (copyXmlToBinary format).
std::unique_ptr<juce::XmlElement> blobXml (const juce::MemoryBlock& blob);
juce::MemoryBlock xmlBlob (const juce::XmlElement& xml);
} // namespace quorin
