/*
 * Finds and loads the plug-in builds under test, and moves state blobs between a test and each
 * format's host state. VST3 goes through JUCE's plug-in format manager and its XML state wrapper,
 * and LV2 goes through the lilv host in NativeLv2; each function chooses by Format. find fills in
 * a PluginUnderTest that create later turns into an instance. exportBlob and importBlob then read
 * and write the processor's blob through that instance.
 */
#include "HostedPlugin.h"
#include "NativeLv2.h"
#include "state/StateBlob.h"

namespace quorin
{
namespace
{
// A blob is its header, its text and a terminating zero; anything after that
// (the VST3 wrapper's trailer) is not part of it.
std::optional<juce::MemoryBlock> leadingBlob (const juce::MemoryBlock& data)
{
    // declaredTextLength gives nullopt when there is no readable header. Example: a stated length
    // of 100 gives kHeaderBytes + 100 + 1 bytes, and data shorter than that is refused rather than
    // read past.
    const auto length = quorin::StateBlob::declaredTextLength (data.getData(), data.getSize());
    if (! length)
        return std::nullopt;

    const auto blobSize = quorin::StateBlob::kHeaderBytes + *length + 1;
    if (blobSize > data.getSize())
        return std::nullopt;
    return juce::MemoryBlock (data.getData(), blobSize);
}

// The host's state is JUCE's binary XML wrapper. Its IComponent child holds the component state as
// base64 text, which is decoded and then cut down to the leading blob.
std::optional<juce::MemoryBlock> exportVst3Blob (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto* component = wrapper == nullptr ? nullptr : wrapper->getChildByName ("IComponent");
    if (component == nullptr)
        return std::nullopt;

    juce::MemoryBlock componentState;
    if (! componentState.fromBase64Encoding (component->getAllSubText()))
        return std::nullopt;
    return leadingBlob (componentState);
}

bool importVst3Blob (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    // Builds the same wrapper that exportVst3Blob reads, with the blob as the IComponent state.
    // setStateInformation reports nothing back, so the result is always true.
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (wrapper, state);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}
} // namespace

juce::String formatName (Format format)
{
    return format == Format::lv2 ? "LV2" : "VST3";
}

PluginHost::PluginHost()
{
    // Only VST3 is registered, because LV2 builds never go through the format manager; find and
    // create handle them directly.
    formats.addFormat (new juce::VST3PluginFormat());
}

// On success, found is set and the returned text is empty. On failure, found is left as it was and
// the text says why.
juce::String PluginHost::find (Format format, const juce::File& bundle, PluginUnderTest& found)
{
    if (! bundle.exists())
        return "no " + formatName (format) + " build at " + bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> results;
    juce::String identifier = bundle.getFullPathName();

    if (format == Format::lv2)
    {
        // Our own lilv host: the bundle as lilv-based hosts read it.
        juce::String error;
        const auto info = describeLv2Bundle (bundle, error);
        if (! info)
            return error;
        juce::PluginDescription description;
        description.name = info->name;
        description.pluginFormatName = formatName (format);
        description.category = info->className;
        description.manufacturerName = info->author;
        // The bundle path kept here is what create later reads back to load the LV2 bundle.
        description.fileOrIdentifier = bundle.getFullPathName();
        found = { format, description };
        return {};
    }

    // Only the format whose name matches is asked, and only the first type it finds in the file is
    // used.
    for (auto* candidate : formats.getFormats())
        if (candidate->getName() == formatName (format))
            candidate->findAllTypesForFile (results, identifier);

    if (results.isEmpty())
        return formatName (format) + " host found no plug-in for " + identifier;

    found = { format, *results.getFirst() };
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::create (const PluginUnderTest& plugin, double sampleRate,
                                                               int blockSize, juce::String& error)
{
    // blockSize is not passed on for LV2.
    if (plugin.format == Format::lv2)
        return createNativeLv2 (juce::File (plugin.description.fileOrIdentifier), sampleRate, error);
    return formats.createPluginInstance (plugin.description, sampleRate, blockSize, error);
}

std::optional<juce::MemoryBlock> exportBlob (Format format, juce::AudioPluginInstance& plugin)
{
    return format == Format::lv2 ? exportNativeLv2Blob (plugin) : exportVst3Blob (plugin);
}

bool importBlob (Format format, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    return format == Format::lv2 ? importNativeLv2Blob (plugin, blob) : importVst3Blob (plugin, blob);
}

// Returns null when the blob is not in copyXmlToBinary's format.
std::unique_ptr<juce::XmlElement> blobXml (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

juce::MemoryBlock xmlBlob (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}
} // namespace quorin
