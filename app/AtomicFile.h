#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace quorin
{
// Replaces target with bytes through a temporary file in the same folder,
// flushed to disk and then renamed over the target, so the target is either
// the old file or the whole new one. A target that is read-only is left as
// it is. On failure the message is the reason alone ("No space left on
// device"), for the caller to put after the file's name.
juce::Result replaceFileAtomically (const juce::File& target, const juce::File& temporary, const std::string& bytes);

// Reads at most maxBytes of a regular file. Fails (with the reason) for a
// file that is larger, not a regular file, or cannot be opened or read.
juce::Result readBoundedFile (const juce::File& file, std::size_t maxBytes, std::string& bytes);
} // namespace quorin
