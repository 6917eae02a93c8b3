#pragma once

#include <juce_core/juce_core.h>

class QuorinProcessor;

namespace quorin
{
struct StateValues;

// State files hold the processor's state blob byte for byte. These functions
// run on the message thread and say what went wrong in words for the user,
// naming the file; on failure nothing changes: not the processor, and not a
// file that was there before.

// Reads a state file with the bounded reader.
juce::Result readStateFile (const juce::File&, StateValues&);

// Writes a state blob: written beside the target first and then renamed over
// it, so the target is either the old file or the whole new one.
juce::Result writeStateFile (const juce::File&, const juce::MemoryBlock& blob);

// Loads a state file into the processor.
juce::Result loadStateFile (QuorinProcessor&, const juce::File&);

// Saves the processor's state, as writeStateFile writes it.
juce::Result saveStateFile (QuorinProcessor&, const juce::File&);
} // namespace quorin
