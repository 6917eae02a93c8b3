/*
 * Converts between raw parameter values and the port values described in PortValues.h. rawToPort
 * only scales by the parameter's unit. portToRaw undoes that scaling and then, through onStep,
 * puts the result on the parameter's step and within its range, which is what lets a raw value on
 * its step make the round trip exactly.
 */
#include "rules/PortValues.h"

#include "rules/Controls.h"

#include <algorithm>
#include <cmath>

namespace quorin
{
namespace
{
constexpr double kPercent = 100.0;

const ParameterSpec& spec (int index) noexcept
{
    // An index outside the table reads the spec at the nearest end: -1 reads as MIX and 99 as
    // BYPASS.
    return kParameters[(std::size_t) std::clamp (index, 0, kParameterCount - 1)];
}

// On the parameter's step and within its range, as the processor's
// parameters store a value.
float onStep (const ParameterSpec& p, double raw) noexcept
{
    if (std::isnan (raw))
        return p.minimum;
    // Steps count from the minimum, so -12 dB for VOLUME, (-12 + 40) / 46 = 0.6087, rounds to step
    // 609 and is stored as 0.609.
    const double steps = std::round ((raw - (double) p.minimum) / (double) p.step);
    const float stepped = p.minimum + p.step * (float) steps;
    return std::clamp (stepped, p.minimum, p.maximum);
}
} // namespace

PortUnit portUnit (int index) noexcept
{
    switch (index)
    {
        case kMixIndex:    return PortUnit::percent;
        case kVolumeIndex: return PortUnit::decibels;
        case kSpeedIndex:  return PortUnit::semitones;
        default:           return PortUnit::none;
    }
}

float rawToPort (int index, float raw) noexcept
{
    switch (portUnit (index))
    {
        case PortUnit::percent:  return (float) ((double) raw * kPercent);
        case PortUnit::decibels: return (float) volumeToDecibels (raw);
        case PortUnit::semitones:
        case PortUnit::none:     break;
    }
    return raw;
}

float portToRaw (int index, float port) noexcept
{
    const auto& p = spec (index);
    switch (portUnit (index))
    {
        case PortUnit::percent:
            return onStep (p, (double) port / kPercent);
        case PortUnit::decibels:
            return onStep (p, ((double) port - kMinDecibels) / (kMaxDecibels - kMinDecibels));
        case PortUnit::semitones:
        case PortUnit::none:
            break;
    }
    return onStep (p, (double) port);
}

PortRange portRange (int index) noexcept
{
    const auto& p = spec (index);
    // For VOLUME the default 0.87 gives 46 x 0.87 - 40 = 0.02 dB.
    return { rawToPort (index, p.minimum), rawToPort (index, p.maximum), rawToPort (index, p.defaultValue) };
}

} // namespace quorin
