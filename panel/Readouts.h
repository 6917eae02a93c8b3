#pragma once

// The texts the panel shows for values.

#include "PanelCanvas.h"

#include <juce_core/juce_core.h>

namespace quorin
{
// The value text drawn inside a knob: "50%", "5.6K" or "1/8", "+3", "-12", "OFF".
// value is the knob's normalised value; division is SYNC's division index
// (-1: none chosen yet, so the knob's own position picks one).
juce::String readoutText (int knob, float value, bool syncOn, int division);

// A control's exact value with its units, as its tooltip shows it:
// "MIX 50.0 %", "CLOCK 5.6K · 1.34 s window", "SPEED +3 st",
// "VOLUME +0.0 dB", "REPEATS 4", "SYNC 1/8 at 120 BPM", "BYPASS off".
// live holds the current values (the knobs unrounded); tempo is what SYNC
// follows.
juce::String tooltipText (int control, const PanelState& live, double tempo);
} // namespace quorin
