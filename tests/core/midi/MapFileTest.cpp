/*
 * Tests for the MIDI map text format. `parseLine` turns one line into a `Binding`, a `LineProblem`
 * or `std::monostate` for a blank or comment line. `parseMap` applies it to each line and keeps
 * the good bindings. It also records each problem with its 1-based line number. `formatMap` writes
 * a `BindingSet` back as text that `parseMap` reads into an equal set.
 */
#include "midi/MapFile.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::midi;

namespace
{
// The arguments follow the field order of `Binding`: control, source type, number, channel, mode.
Binding bind (int control, SourceType type, int number, int channel, Mode mode)
{
    return { control, type, number, channel, mode };
}

struct GoodLine
{
    const char* line;
    Binding expected;
};

// A missing channel becomes `kOmni`. A missing mode becomes absolute for "mix", "volume" and
// "clock", and toggle for "bypass", "sync" and "tap". Keywords match in any case, and extra
// spaces, a trailing "#" comment and a carriage return are ignored. Channel and mode may come in
// either order.
const GoodLine kGoodLines[] {
    { "bypass cc 80 toggle", bind (kBypassIndex, SourceType::cc, 80, kOmni, Mode::toggle) },
    { "mix cc 7", bind (kMixIndex, SourceType::cc, 7, kOmni, Mode::absolute) },
    { "repeats cc 21 relative", bind (kRepeatsIndex, SourceType::cc, 21, kOmni, Mode::relative) },
    { "tap note 36", bind (kTapControl, SourceType::note, 36, kOmni, Mode::toggle) },
    { "sync cc 81", bind (kSyncIndex, SourceType::cc, 81, kOmni, Mode::toggle) },
    { "sync cc 81 latch channel 16", bind (kSyncIndex, SourceType::cc, 81, 16, Mode::latch) },
    { "  Volume  CC 0 channel 1   # the pedal", bind (kVolumeIndex, SourceType::cc, 0, 1, Mode::absolute) },
    { "speed note 127 channel 10 relative\r", bind (kSpeedIndex, SourceType::note, 127, 10, Mode::relative) },
    { "clock cc 74 absolute", bind (kClockIndex, SourceType::cc, 74, kOmni, Mode::absolute) },
};

struct BadLine
{
    const char* line;
    // Only the start of the reason is compared, so a reason may carry more text after it.
    const char* reasonStart;
};

// A whole token is validated, so "7x" is refused rather than read as 7. A second mode or a second
// channel is "unexpected".
const BadLine kBadLines[] {
    { "mxi cc 7", "unknown control 'mxi' (controls: mix, clock, speed, volume, repeats, sync, bypass, tap)" },
    { "mix", "expected cc or note after 'mix'" },
    { "mix pc 7", "expected cc or note after 'mix', not 'pc'" },
    { "mix cc", "expected a number 0 to 127 after 'cc'" },
    { "mix cc 128", "cc number '128' is not 0 to 127" },
    { "mix cc -1", "cc number '-1' is not 0 to 127" },
    { "mix cc 7x", "cc number '7x' is not 0 to 127" },
    { "mix cc 7 channel 0", "channel '0' is not 1 to 16" },
    { "mix cc 7 channel 17", "channel '17' is not 1 to 16" },
    { "mix cc 7 channel", "expected a channel 1 to 16 after 'channel'" },
    { "mix cc 7 toggle", "'mix' takes absolute or relative, not 'toggle'" },
    { "bypass cc 80 absolute", "'bypass' takes toggle or latch, not 'absolute'" },
    { "tap note 36 latch", "'tap' takes no mode, not 'latch'" },
    { "mix cc 7 sideways", "unexpected 'sideways'" },
    { "mix cc 7 absolute relative", "unexpected 'relative'" },
    { "mix cc 7 channel 2 channel 3", "unexpected 'channel'" },
};
} // namespace

TEST (MidiMapFile, GoodLinesGiveTheirBinding)
{
    for (const auto& good : kGoodLines)
    {
        SCOPED_TRACE (good.line);
        const auto parsed = parseLine (good.line);
        ASSERT_TRUE (std::holds_alternative<Binding> (parsed));
        EXPECT_EQ (std::get<Binding> (parsed), good.expected);
    }
}

TEST (MidiMapFile, BadLinesSayWhatIsWrong)
{
    for (const auto& bad : kBadLines)
    {
        SCOPED_TRACE (bad.line);
        const auto parsed = parseLine (bad.line);
        ASSERT_TRUE (std::holds_alternative<LineProblem> (parsed));
        // `rfind` at position 0 checks that the reason starts with the expected text.
        EXPECT_EQ (std::get<LineProblem> (parsed).reason.rfind (bad.reasonStart, 0), 0u)
            << std::get<LineProblem> (parsed).reason;
    }
}

TEST (MidiMapFile, BlankAndCommentLinesAreNothing)
{
    for (const char* line : { "", "   ", "# bypass cc 80", "\t# x" })
        EXPECT_TRUE (std::holds_alternative<std::monostate> (parseLine (line))) << line;
}

TEST (MidiMapFile, ABadLineIsNamedAndTheRestStillLoad)
{
    const auto result = parseMap ("# my board\n"
                                  "bypass cc 80 toggle\n"
                                  "mix cc 300\n"
                                  "\n"
                                  "tap note 36\r\n"
                                  "volum cc 7\n"
                                  "repeats cc 21 relative");
    // The three good lines load even though bad lines come before them.
    ASSERT_EQ (result.bindings.size(), 3);
    EXPECT_EQ (result.bindings[0].control, kBypassIndex);
    EXPECT_EQ (result.bindings[1].control, kTapControl);
    EXPECT_EQ (result.bindings[2].control, kRepeatsIndex);
    ASSERT_EQ (result.problems.size(), 2u);
    EXPECT_EQ (result.problems[0], "line 3: cc number '300' is not 0 to 127");
    EXPECT_EQ (result.problems[1].rfind ("line 6: unknown control 'volum'", 0), 0u);
}

TEST (MidiMapFile, WrittenBindingsReadBackTheSame)
{
    BindingSet bindings;
    for (const auto& good : kGoodLines)
        bindings.add (good.expected);

    const auto text = formatMap (bindings);
    const auto back = parseMap (text);
    EXPECT_TRUE (back.problems.empty());
    EXPECT_EQ (back.bindings, bindings);
    // `formatMap` puts the channel before the mode, the reverse of how that line was given in
    // `kGoodLines`.
    EXPECT_NE (text.find ("sync cc 81 channel 16 latch\n"), std::string::npos) << text;
}

TEST (MidiMapFile, ATableFullSaysWhichLinesWereLeftOut)
{
    std::string text;
    // With `kCapacity` plus 2 lines, the last two cannot fit. The channel moves up every 128
    // lines, so no two lines bind the same source.
    for (int i = 0; i < BindingSet::kCapacity + 2; ++i)
        text += "mix cc " + std::to_string (i % 128) + " channel " + std::to_string (1 + i / 128) + "\n";
    const auto result = parseMap (text);
    EXPECT_EQ (result.bindings.size(), BindingSet::kCapacity);
    ASSERT_EQ (result.problems.size(), 2u);
    // Each line left out is its own problem, named by its line number.
    EXPECT_EQ (result.problems[0].rfind ("line 65: more than 64 bindings", 0), 0u);
}
