#pragma once

// A small LV2 host of our own over lilv, for QUORIN's LV2 bundle: it loads the
// bundle the way lilv-based hosts (jalv, Ardour, Carla) do and stands behind
// JUCE's AudioPluginInstance interface, so the validator runs the same checks
// on it as on the VST3. The seven controls are parameters whose normalised
// values map linearly onto the ports' ranges, as hosts' generic controls do;
// the host's bypass is the lv2:enabled port, inverted; the play head's tempo
// reaches the plug-in as a time:Position on its atom port; the state is lilv's.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace quorin
{
struct Lv2PluginInfo
{
    juce::String uri, name, className, author, version;
    juce::StringArray presetNames;
};

// What lilv reads from the bundle (with the LV2 vocabulary of /usr/lib/lv2),
// or an error text.
std::optional<Lv2PluginInfo> describeLv2Bundle (const juce::File& bundle, juce::String& error);

// An instance of the bundle's plug-in at a sample rate; nullptr with an error text.
std::unique_ptr<juce::AudioPluginInstance> createNativeLv2 (const juce::File& bundle, double sampleRate, juce::String& error);

// The plug-in's values as the processor's state blob (PARAMS XML with
// ui_scale), and a blob's values put on the ports and the scale handed to the
// plug-in, as a host restoring a session does.
std::optional<juce::MemoryBlock> exportNativeLv2Blob (juce::AudioPluginInstance&);
bool importNativeLv2Blob (juce::AudioPluginInstance&, const juce::MemoryBlock& blob);

// Applies a preset of the bundle (by its label) as lilv does for a host's preset menu.
bool applyNativeLv2Preset (juce::AudioPluginInstance&, const juce::String& label);
} // namespace quorin
