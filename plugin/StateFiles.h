#pragma once

#include "PluginProcessor.h"

namespace quorin
{
// State files hold the processor's state blob byte for byte. Both functions
// run on the message thread and say what went wrong in words for the user,
// naming the file; on failure nothing changes: not the processor, and not a
// file that was there before.

// Loads a state file into the processor.
juce::Result loadStateFile (QuorinProcessor&, const juce::File&);

// Saves the processor's state: written beside the target first and then
// renamed over it, so the target is either the old file or the whole new one.
juce::Result saveStateFile (QuorinProcessor&, const juce::File&);
} // namespace quorin
