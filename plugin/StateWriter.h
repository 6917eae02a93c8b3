#pragma once

#include "rules/Parameters.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quorin
{
// How a state is written: the parameters as a tree (state/StateFormat.h
// names it), sorted by ID as the framework's parameter store keeps them, and
// as the blob hosts, state files and presets hold, with the panel's scale.
// The bounded reader (state/StateReader.h) reads it back.
juce::ValueTree stateTree (const ParameterValues&);
juce::MemoryBlock stateBlob (const ParameterValues&, int uiScale);
} // namespace quorin
