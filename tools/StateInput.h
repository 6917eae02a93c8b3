#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

// States and settings files the developer tools are handed go through the
// processor's bounded readers first, never straight into the framework's XML
// parser: whatever a file holds, a tool says what is wrong with it, naming
// the file, instead of hanging or crashing.
namespace quorin
{
// The XML of a state text or blob the bounded reader accepts, built element by
// element as the framework's parser builds it; nullptr and the reader's
// problem otherwise.
std::unique_ptr<juce::XmlElement> stateXmlFromText (const char* text, std::size_t size, juce::String& problem);
std::unique_ptr<juce::XmlElement> stateXmlFromBlob (const void* data, std::size_t size, juce::String& problem);

// A state file as a blob to restore: the processor's blob as it is, or the
// state's XML text wrapped as the processor wraps its own. Empty, with the
// problem naming the file, when it cannot be read.
std::optional<juce::MemoryBlock> readStateArgument (const juce::File&, juce::String& problem);

// The values of a settings file (see state/SettingsReader.h); a file that is
// not there has none. Empty, with the problem naming the file, when it cannot
// be read.
std::optional<std::map<std::string, std::string>> readSettingsFile (const juce::File&, juce::String& problem);
} // namespace quorin
