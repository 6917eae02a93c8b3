/*
 * Builds the saved state: a tree with one child per parameter, ordered by ID, which is then turned
 * into a binary XML blob carrying the panel scale.
 */
#include "StateWriter.h"

#include "state/StateFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>

namespace quorin
{
juce::ValueTree stateTree (const ParameterValues& values)
{
    // byId holds indexes into kParameters, sorted by ID string; with IDs "b" and "a", byId becomes
    // {1, 0}.
    std::array<int, kParameterCount> byId {};
    for (int i = 0; i < kParameterCount; ++i)
        byId[(size_t) i] = i;
    std::sort (byId.begin(), byId.end(), [] (int a, int b) { return std::strcmp (kParameters[(size_t) a].id, kParameters[(size_t) b].id) < 0; });

    juce::ValueTree tree (stateFormat::kRootTag);
    for (const int i : byId)
    {
        juce::ValueTree child (stateFormat::kParamTag);
        child.setProperty (stateFormat::kIdAttribute, kParameters[(size_t) i].id, nullptr);
        child.setProperty (stateFormat::kValueAttribute, (double) values[(size_t) i], nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

juce::MemoryBlock stateBlob (const ParameterValues& values, int uiScale)
{
    juce::MemoryBlock blob;
    if (const auto xml = stateTree (values).createXml())
    {
        // The scale goes onto the XML root, so the blob carries it but stateTree's tree does not.
        xml->setAttribute (stateFormat::kUiScaleAttribute, uiScale);
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    }
    // If createXml gives nothing, the blob is empty, and writeStateFile refuses to write it.
    return blob;
}
} // namespace quorin
