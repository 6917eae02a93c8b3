#pragma once

#include "rules/Parameters.h"

// The values of the seven controls as a musician reads them, for plug-in
// formats whose controls carry plain numbers (LV2's control ports): MIX in
// percent, VOLUME in decibels, SPEED in semitones, REPEATS a count, SYNC and
// BYPASS 0 or 1. CLOCK stays 0 to 1: what it means depends on SYNC and the
// tempo (a sampler clock rate, or a note division), which one number in a
// fixed unit cannot say; the window it gives is reported beside it.
//
// Every raw value on a parameter's step converts to a port value and back to
// exactly itself, so a session or preset holding port values restores the
// same sound as one holding raw values.
namespace quorin
{
enum class PortUnit
{
    none,        // CLOCK, REPEATS and the switches
    percent,
    decibels,
    semitones
};

// The unit a parameter's port value is in.
PortUnit portUnit (int parameterIndex) noexcept;

// A raw value (the parameter's own units, as states store it) as its port value.
float rawToPort (int parameterIndex, float raw) noexcept;

// A port value back to the raw value: limited to the parameter's range and
// put on its step, as the processor's parameters store it (VOLUME's default
// 0.87 is stored as step 870, 0.001 x 870, a hair above it). A NaN reads as
// the parameter's lowest value.
float portToRaw (int parameterIndex, float port) noexcept;

// A port's range and default, in port units.
struct PortRange
{
    float minimum, maximum, defaultValue;
};
PortRange portRange (int parameterIndex) noexcept;
} // namespace quorin
