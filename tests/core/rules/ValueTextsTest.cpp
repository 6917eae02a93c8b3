#include "rules/ValueTexts.h"

#include "rules/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorin;

namespace
{
const TextContext kFree {};
const TextContext kSynced { true, 120.0 };

// value -> text -> value, at every parameter's ends, its default and the
// points where the text changes its form.
struct RoundTrip
{
    const char* id;
    float value;
    TextContext context;
    const char* text;
    float back;
};

const RoundTrip kRoundTrips[] {
    { "mix", 0.0f, kFree, "0 %", 0.0f },
    { "mix", 0.5f, kFree, "50 %", 0.5f },
    { "mix", 0.123f, kFree, "12.3 %", 0.123f },
    { "mix", 1.0f, kFree, "100 %", 1.0f },
    { "clock", 0.0f, kFree, "3.2K \xC2\xB7 2.3565 s", 0.0f },
    { "clock", 0.5f, kFree, "5.6K \xC2\xB7 1.3371 s", 0.5f },
    { "clock", 0.999f, kFree, "18K \xC2\xB7 0.4166 s", 0.999f },
    { "clock", 1.0f, kFree, "18K \xC2\xB7 0.4160 s", 1.0f },
    { "clock", 0.0f, kSynced, "1/2 \xC2\xB7 1.0000 s", 0.0f },
    { "clock", 0.5f, kSynced, "1/8 \xC2\xB7 0.2500 s", 0.5f },
    { "clock", 1.0f, kSynced, "1/32 \xC2\xB7 0.0625 s", 1.0f },
    { "clock", 0.5f, { true, 20.0 }, "1/16. \xC2\xB7 1.1250 s", 0.5f },   // 1/2 and 1/4. are too long at 20 BPM
    { "speed", -12.0f, kFree, "-12 st", -12.0f },
    { "speed", 0.0f, kFree, "0 st", 0.0f },
    { "speed", 3.0f, kFree, "+3 st", 3.0f },
    { "speed", 12.0f, kFree, "+12 st", 12.0f },
    { "volume", 0.0f, kFree, "\xE2\x88\x92inf dB", 0.0f },
    { "volume", 0.019f, kFree, "\xE2\x88\x92inf dB", 0.0f },    // just below the mute point
    { "volume", 0.02f, kFree, "-39.1 dB", 0.02f },               // the mute point itself sounds
    { "volume", 0.87f, kFree, "+0.0 dB", 0.87f },
    { "volume", 1.0f, kFree, "+6.0 dB", 1.0f },
    { "repeats", 1.0f, kFree, "1", 1.0f },
    { "repeats", 10.0f, kFree, "10", 10.0f },
    { "sync", 0.0f, kFree, "off", 0.0f },
    { "sync", 1.0f, kFree, "on", 1.0f },
    { "bypass", 0.0f, kFree, "off", 0.0f },
    { "bypass", 1.0f, kFree, "on", 1.0f },
};

TEST (ValueTexts, ValueToTextToValue)
{
    for (const auto& row : kRoundTrips)
    {
        SCOPED_TRACE (std::string (row.id) + " " + std::to_string (row.value) + (row.context.syncOn ? " synced" : ""));
        const auto text = valueToText (row.id, row.value, row.context);
        EXPECT_EQ (text, row.text);

        const auto back = textToValue (row.id, text, row.context);
        ASSERT_TRUE (back.has_value());
        EXPECT_FLOAT_EQ (*back, row.back);
    }
}

// What people type: other spellings and units, out-of-range values, and text
// that is no value at all.
struct Typed
{
    const char* id;
    const char* text;
    TextContext context;
    std::optional<float> value;
};

const Typed kTyped[] {
    { "mix", "30 %", kFree, 0.3f },
    { "mix", "30", kFree, 0.3f },
    { "mix", "12,5%", kFree, 0.125f },
    { "mix", "150 %", kFree, 1.0f },
    { "mix", "half", kFree, std::nullopt },
    { "clock", "1.2 s", kFree, 0.533f },
    { "clock", "1200 ms", kFree, 0.533f },
    { "clock", "5.6K", kFree, 0.498f },         // 7520 slots at 5.6 kHz: 1.343 s
    { "clock", "9 s", kFree, 0.0f },
    { "clock", "1/8", kSynced, 0.5f },
    { "clock", "0.3 s", kSynced, 0.5f },         // the division nearest in length: 1/8 at 0.25 s
    { "clock", "1/4", kFree, 0.867f },           // a division's length at the tempo: 0.5 s
    { "clock", "1.2 kg", kFree, std::nullopt },
    { "speed", "+5 st", kFree, 5.0f },
    { "speed", "-7", kFree, -7.0f },
    { "speed", "\xE2\x88\x92" "3 st", kFree, -3.0f },
    { "speed", "+20 st", kFree, 12.0f },
    { "volume", "-6 dB", kFree, 0.739f },
    { "volume", "0 db", kFree, 0.87f },
    { "volume", "-inf", kFree, 0.0f },
    { "volume", "-60 dB", kFree, 0.0f },
    { "volume", "+12 dB", kFree, 1.0f },
    { "volume", "loud", kFree, std::nullopt },
    { "repeats", "4 repeats", kFree, 4.0f },
    { "repeats", "0", kFree, 1.0f },
    { "sync", "On", kFree, 1.0f },
    { "bypass", "off", kFree, 0.0f },
    { "bypass", "maybe", kFree, std::nullopt },
    { "mix", "", kFree, std::nullopt },
    { "tempo", "120", kFree, std::nullopt },
};

TEST (ValueTexts, TypedText)
{
    for (const auto& row : kTyped)
    {
        SCOPED_TRACE (std::string (row.id) + " \"" + row.text + "\"");
        const auto value = textToValue (row.id, row.text, row.context);
        ASSERT_EQ (value.has_value(), row.value.has_value());
        if (value)
        {
            EXPECT_NEAR (*value, *row.value, 1.0e-6f);
        }
    }
}

// Every value on a parameter's steps reads back as the text it shows, so a
// host's typed entry never lands on a neighbouring step that reads otherwise.
TEST (ValueTexts, EveryStepReadsBackAsItsText)
{
    for (const auto& spec : kParameters)
        for (const auto& context : { kFree, kSynced })
        {
            const int steps = (int) std::lround ((spec.maximum - spec.minimum) / spec.step);
            for (int i = 0; i <= steps; ++i)
            {
                const float value = spec.minimum + (float) i * spec.step;
                const auto text = valueToText (spec.id, value, context);
                const auto back = textToValue (spec.id, text, context);
                ASSERT_TRUE (back.has_value()) << spec.id << " " << text;
                ASSERT_EQ (valueToText (spec.id, *back, context), text) << spec.id << " at " << value;
            }
        }
}
} // namespace

// The command line's reading: the host texts as hosts read them, a number
// alone as the stored 0..1 value of MIX, CLOCK and VOLUME, and a value outside
// the range flagged with the range in the unit it was typed in.
struct CommandLineRow
{
    const char* id;
    const char* text;
    TextContext context;
    float value;   // before the step
    bool inRange;
    const char* range;
};

const CommandLineRow kCommandLine[] {
    { "mix", "30%", kFree, 0.3f, true, "0 % to 100 %" },
    { "mix", "0.3", kFree, 0.3f, true, "0 to 1" },
    { "mix", "30", kFree, 30.0f, false, "0 to 1" },
    { "mix", "130 %", kFree, 1.3f, false, "0 % to 100 %" },
    { "clock", "0.5", kFree, 0.5f, true, "0 to 1" },
    { "clock", "50%", kFree, 0.5f, true, "0 % to 100 %" },
    { "clock", "1.3371s", kFree, 0.5f, true, "0.4160 s to 2.3565 s" },
    { "clock", "2.3565 s", kFree, 0.0f, true, "0.4160 s to 2.3565 s" },   // the ends as their texts read
    { "clock", "416ms", kFree, 1.0f, true, "416.0 ms to 2356.5 ms" },
    { "clock", "250ms", kFree, 1.0f, false, "416.0 ms to 2356.5 ms" },
    { "clock", "5.6K", kFree, 0.498f, true, "3.19K to 18.08K" },
    { "clock", "3.19K", kFree, 0.0f, true, "3.19K to 18.08K" },
    { "clock", "30K", kFree, 1.0f, false, "3.19K to 18.08K" },
    { "clock", "1/4", kFree, 0.867f, true, "0.4160 s to 2.3565 s (1/4 is 0.5000 s at 120 BPM)" },
    { "clock", "1/8", kFree, 1.0f, false, "0.4160 s to 2.3565 s (1/8 is 0.2500 s at 120 BPM)" },
    { "clock", "1/8", kSynced, 0.5f, true, "1/2 to 1/32 at 120 BPM" },
    { "clock", "250ms", kSynced, 0.5f, true, "40.0 ms to 4000.0 ms" },
    { "clock", "1/2", { true, 20.0 }, 0.0f, false, "1/4 to 1/32 at 20 BPM" },   // 6 s at 20 BPM
    { "clock", "9s", kSynced, 0.0f, false, "0.0400 s to 4.0000 s" },
    { "volume", "0.87", kFree, 0.87f, true, "0 to 1" },
    { "volume", "-6dB", kFree, 0.7391f, true, "-40 dB to +6 dB, or -inf" },
    { "volume", "-inf", kFree, 0.0f, true, "-40 dB to +6 dB, or -inf" },
    { "volume", "+12 dB", kFree, 1.1304f, false, "-40 dB to +6 dB, or -inf" },
    { "volume", "-6", kFree, -6.0f, false, "0 to 1" },
    { "speed", "-5", kFree, -5.0f, true, "-12 st to +12 st" },
    { "speed", "+13st", kFree, 13.0f, false, "-12 st to +12 st" },
    { "repeats", "11", kFree, 11.0f, false, "1 to 10" },
    { "sync", "on", kFree, 1.0f, true, "on or off" },
};

TEST (ValueTexts, CommandLineReadingAndRanges)
{
    for (const auto& row : kCommandLine)
    {
        SCOPED_TRACE (std::string (row.id) + " \"" + row.text + "\"");
        const auto value = readTypedValue (row.id, row.text, row.context, BareNumber::storedValue);
        ASSERT_TRUE (value.has_value());
        EXPECT_NEAR (value->value, row.value, 5.0e-4f);
        EXPECT_EQ (value->inRange, row.inRange);
        EXPECT_EQ (value->range, row.range);
    }

    // Hosts read a number alone in the displayed unit, and what no unit explains not at all.
    EXPECT_NEAR (readTypedValue ("mix", "30")->value, 0.3f, 1.0e-6f);
    EXPECT_NEAR (readTypedValue ("clock", "1.3371")->value, 0.5f, 5.0e-4f);
    EXPECT_FALSE (readTypedValue ("clock", "50%").has_value());
    for (const auto* text : { "1.2 kg", "half", "1/64", "", "0.3.2" })
        EXPECT_FALSE (readTypedValue ("clock", text, kFree, BareNumber::storedValue).has_value()) << text;
}
