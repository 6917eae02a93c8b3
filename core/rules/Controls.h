#pragma once

#include "rules/Parameters.h"

#include <cmath>

namespace quorin
{

// How the raw values of SPEED, VOLUME, REPEATS and the switches become what
// the sound uses. The bounds come from the parameter table.

// SYNC and BYPASS count as on above half way.
inline constexpr float kSwitchThreshold = 0.5f;

constexpr bool switchIsOn (float rawSwitch) noexcept
{
    return rawSwitch > kSwitchThreshold;
}

// SPEED is in semitones; twelve make an octave, a doubling of the speed.
inline constexpr double kSemitonesPerOctave = 12.0;
inline constexpr float kMinSemitones = kParameters[kSpeedIndex].minimum;
inline constexpr float kMaxSemitones = kParameters[kSpeedIndex].maximum;
inline constexpr float kSemitoneSpan = kMaxSemitones - kMinSemitones;   // the knob's travel

inline double speedRatio (float semitones) noexcept
{
    return std::pow (2.0, (double) semitones / kSemitonesPerOctave);
}

// The SPEED knob's position, 0 to 1, for a number of semitones, and back.
constexpr float speedKnobPosition (float semitones) noexcept
{
    return (semitones - kMinSemitones) / kSemitoneSpan;
}

inline long semitonesAtKnobPosition (float position) noexcept
{
    return std::lround (position * kSemitoneSpan) + (long) kMinSemitones;
}

// VOLUME mutes below kMuteBelowVolume and otherwise maps linearly onto
// kMinDecibels to kMaxDecibels. It scales the whole output, dry included.
inline constexpr float kMuteBelowVolume = 0.02f;
inline constexpr double kMinDecibels = -40.0;
inline constexpr double kMaxDecibels = 6.0;

constexpr double volumeToDecibels (float volume) noexcept
{
    return (kMaxDecibels - kMinDecibels) * (double) volume + kMinDecibels;
}

inline double volumeToGain (float volume) noexcept
{
    if (volume < kMuteBelowVolume)
        return 0.0;
    return std::pow (10.0, volumeToDecibels (volume) / 20.0);
}

// REPEATS as the engine takes it: the raw count, truncated. A NaN or a value
// beyond int's range is undefined to convert, so the count keeps to REPEATS'
// range first; NaN counts as the fewest.
constexpr int repeatCount (float rawRepeats) noexcept
{
    const auto& range = kParameters[kRepeatsIndex];
    if (rawRepeats >= range.maximum)
        return (int) range.maximum;
    return rawRepeats >= range.minimum ? (int) rawRepeats : (int) range.minimum;
}

} // namespace quorin
