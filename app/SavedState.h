#pragma once

#include <juce_core/juce_core.h>

namespace quorin
{
// The state the settings file keeps as "filterState": "<size>.<Base64>" in
// the framework's own Base64. The framework's decoder believes the size it
// is given ("-1" or "2000000000" make it allocate without bound), so the
// size is checked before it decodes anything.
namespace SavedState
{
    constexpr const char* kKey = "filterState";
    constexpr std::size_t kMaxBytes = 1024 * 1024;

    // Fails with the reason when the text does not decode to a non-empty blob.
    juce::Result decode (const juce::String& text, juce::MemoryBlock& blob);

    // Whether a processor can restore the blob that text holds.
    juce::Result check (const juce::String& text);
}
} // namespace quorin
