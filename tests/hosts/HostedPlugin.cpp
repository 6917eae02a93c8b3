#include "HostedPlugin.h"
#include "state/StateBlob.h"

namespace quorin
{
namespace
{
// A blob is its header, its text and a terminating zero; anything after that
// (the VST3 wrapper's trailer) is not part of it.
std::optional<juce::MemoryBlock> leadingBlob (const juce::MemoryBlock& data)
{
    const auto length = quorin::StateBlob::declaredTextLength (data.getData(), data.getSize());
    if (! length)
        return std::nullopt;

    const auto blobSize = quorin::StateBlob::kHeaderBytes + *length + 1;
    if (blobSize > data.getSize())
        return std::nullopt;
    return juce::MemoryBlock (data.getData(), blobSize);
}

// The Turtle literal that follows the plug-in's state property.
struct Literal
{
    int start = -1, end = -1;
};

Literal findStateLiteral (const juce::String& turtle)
{
    const auto property = turtle.indexOf ("StateString>");
    if (property < 0)
        return {};
    const auto open = turtle.indexOfChar (property, '"');
    const auto close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
    if (close < 0)
        return {};
    return { open + 1, close };
}

juce::String lv2StateText (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state.toString();
}

std::optional<juce::MemoryBlock> exportLv2Blob (juce::AudioPluginInstance& plugin)
{
    const auto turtle = lv2StateText (plugin);
    const auto literal = findStateLiteral (turtle);
    if (literal.start < 0)
        return std::nullopt;

    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (turtle.substring (literal.start, literal.end)))
        return std::nullopt;
    return blob;
}

bool importLv2Blob (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    // The plug-in's current state document, with its blob swapped: the ports and
    // prefixes stay as lilv wrote them.
    const auto turtle = lv2StateText (plugin);
    const auto literal = findStateLiteral (turtle);
    if (literal.start < 0)
        return false;

    const auto replaced = turtle.replaceSection (literal.start, literal.end - literal.start, blob.toBase64Encoding());
    plugin.setStateInformation (replaced.toRawUTF8(), (int) replaced.getNumBytesAsUTF8());
    return true;
}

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
    formats.addFormat (new juce::LV2PluginFormat());
    formats.addFormat (new juce::VST3PluginFormat());
}

juce::String PluginHost::find (Format format, const juce::File& bundle, PluginUnderTest& found)
{
    if (! bundle.exists())
        return "no " + formatName (format) + " build at " + bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> results;
    juce::String identifier = bundle.getFullPathName();

    if (format == Format::lv2)
    {
        // LV2 hosts find plug-ins by URI among the bundles they have loaded.
        for (auto* candidate : formats.getFormats())
            if (candidate->getName() == formatName (format))
                candidate->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        // The subject of "a lv2:Plugin" in the bundle's manifest.
        const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
        const auto plugin = manifest.indexOf ("a lv2:Plugin");
        const auto start = plugin < 0 ? -1 : manifest.substring (0, plugin).lastIndexOfChar ('<');
        identifier = start < 0 ? juce::String() : manifest.substring (start + 1, manifest.indexOfChar (start, '>'));
        if (identifier.isEmpty())
            return "no plug-in URI in " + bundle.getChildFile ("manifest.ttl").getFullPathName();
        if (! identifier.startsWith ("https://") && ! identifier.startsWith ("http://"))
            return "the LV2 manifest names the plug-in <" + identifier + ">, which is not an http(s) URI";
    }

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
    return formats.createPluginInstance (plugin.description, sampleRate, blockSize, error);
}

std::optional<juce::MemoryBlock> exportBlob (Format format, juce::AudioPluginInstance& plugin)
{
    return format == Format::lv2 ? exportLv2Blob (plugin) : exportVst3Blob (plugin);
}

bool importBlob (Format format, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    return format == Format::lv2 ? importLv2Blob (plugin, blob) : importVst3Blob (plugin, blob);
}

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
