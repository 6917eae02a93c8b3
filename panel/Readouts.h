#pragma once

// The texts the panel shows for values.

#include <juce_core/juce_core.h>

namespace quorin
{
// The value text drawn inside a knob: "50%", "5.6K" or "1/8", "+3", "-12", "OFF".
// value is the knob's normalised value; division is SYNC's division index
// (-1: none chosen yet, so the knob's own position picks one).
juce::String readoutText (int knob, float value, bool syncOn, int division);
} // namespace quorin
