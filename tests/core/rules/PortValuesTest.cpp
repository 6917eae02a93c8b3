#include "rules/PortValues.h"

#include "rules/Controls.h"
#include "rules/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace quorin;

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

// A session or preset holds port values; each must bring back the raw value
// it was made from, bit for bit, on every step of every control (and the
// default, below).
TEST (PortValues, EveryStepOfEveryControlComesBackExactly)
{
    for (int index = 0; index < kParameterCount; ++index)
    {
        const auto& spec = kParameters[(std::size_t) index];
        const int steps = (int) std::lround ((spec.maximum - spec.minimum) / spec.step);
        for (int k = 0; k <= steps; ++k)
        {
            const float raw = spec.minimum + spec.step * (float) k;
            const float port = rawToPort (index, raw);
            ASSERT_TRUE (sameBits (portToRaw (index, port), raw))
                << spec.id << " step " << k << ": raw " << raw << " -> port " << port << " -> " << portToRaw (index, port);
        }
    }
}

TEST (PortValues, PortsReadInTheUnitsTheTextsUse)
{
    struct Case
    {
        int index;
        float raw, port;
        PortUnit unit;
    };
    const Case cases[] {
        { kMixIndex, 0.5f, 50.0f, PortUnit::percent },
        { kMixIndex, 1.0f, 100.0f, PortUnit::percent },
        { kVolumeIndex, 0.0f, -40.0f, PortUnit::decibels },
        { kVolumeIndex, 1.0f, 6.0f, PortUnit::decibels },
        { kSpeedIndex, -5.0f, -5.0f, PortUnit::semitones },
        { kClockIndex, 0.25f, 0.25f, PortUnit::none },
        { kRepeatsIndex, 3.0f, 3.0f, PortUnit::none },
        { kSyncIndex, 1.0f, 1.0f, PortUnit::none },
        { kBypassIndex, 0.0f, 0.0f, PortUnit::none },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (portUnit (c.index), c.unit) << kParameters[(std::size_t) c.index].id;
        EXPECT_FLOAT_EQ (rawToPort (c.index, c.raw), c.port) << kParameters[(std::size_t) c.index].id;
    }
    // VOLUME's default reads as the dB the panel shows for it.
    EXPECT_NEAR (rawToPort (kVolumeIndex, kParameters[kVolumeIndex].defaultValue), volumeToDecibels (0.87f), 1.0e-5);
}

TEST (PortValues, RangesAndDefaultsFollowTheParameterTable)
{
    for (int index = 0; index < kParameterCount; ++index)
    {
        const auto& spec = kParameters[(std::size_t) index];
        const auto range = portRange (index);
        EXPECT_TRUE (sameBits (portToRaw (index, range.minimum), spec.minimum)) << spec.id;
        EXPECT_TRUE (sameBits (portToRaw (index, range.maximum), spec.maximum)) << spec.id;
        // The default on its step, as the processor's parameters hold it; and as
        // a Turtle reader may give the default back, a float beside it.
        const float onStep = spec.minimum + spec.step * std::round ((spec.defaultValue - spec.minimum) / spec.step);
        EXPECT_TRUE (sameBits (portToRaw (index, range.defaultValue), onStep)) << spec.id;
        for (const float direction : { -1.0f, 1.0f })
            EXPECT_TRUE (sameBits (portToRaw (index, std::nextafter (range.defaultValue, direction * 1.0e9f)), onStep)) << spec.id;
        EXPECT_LT (range.minimum, range.maximum) << spec.id;
    }
}

// What a host may send: values between steps, beyond the range, not a number.
TEST (PortValues, AnyPortValueLandsOnAStepWithinTheRange)
{
    struct Case
    {
        int index;
        float port, raw;
    };
    const Case cases[] {
        { kMixIndex, 33.333f, 0.333f },   { kMixIndex, 150.0f, 1.0f },     { kMixIndex, -3.0f, 0.0f },
        { kVolumeIndex, -60.0f, 0.0f },   { kVolumeIndex, 12.0f, 1.0f },   { kSpeedIndex, 2.6f, 3.0f },
        { kSpeedIndex, -20.0f, -12.0f },  { kRepeatsIndex, 0.0f, 1.0f },   { kRepeatsIndex, 4.4f, 4.0f },
        { kSyncIndex, 0.7f, 1.0f },       { kBypassIndex, 0.2f, 0.0f },    { kClockIndex, 2.0f, 1.0f },
        { kMixIndex, std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { kVolumeIndex, -std::numeric_limits<float>::infinity(), 0.0f },
        { kRepeatsIndex, std::numeric_limits<float>::infinity(), 10.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (portToRaw (c.index, c.port), c.raw) << kParameters[(std::size_t) c.index].id << " port " << c.port;
}
