/*
 * Drives a Router with MIDI messages and checks the parameter changes it reports. Each test parses
 * map text into bindings with routerWith, then feeds messages into a Changes, which holds the
 * values, the changed flags, a tap count, the last program and any learned binding. follow carries
 * the values from one message to the next, so toggles and relative steps build on earlier ones.
 * arm readies learning, and the next cc or note on completes it.
 */
#include "midi/MapFile.h"
#include "midi/Router.h"

#include "rules/Controls.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::midi;

namespace
{
// Each parameter's default from the table is the starting point of every run, so relative steps
// start from it.
std::array<float, kParameterCount> defaults()
{
    std::array<float, kParameterCount> values {};
    for (int i = 0; i < kParameterCount; ++i)
        values[(std::size_t) i] = kParameters[(std::size_t) i].defaultValue;
    return values;
}

Message cc (int number, int value, int channel = 1) { return { Kind::controlChange, channel, number, value }; }
Message noteOn (int number, int channel = 1) { return { Kind::noteOn, channel, number, 100 }; }
Message noteOff (int number, int channel = 1) { return { Kind::noteOff, channel, number, 0 }; }

Router routerWith (const char* map)
{
    const auto parsed = parseMap (map);
    // A map text the parser finds problems in fails here, not later as wrong values.
    EXPECT_TRUE (parsed.problems.empty());
    Router router;
    router.setBindings (parsed.bindings);
    return router;
}

// The values after each message in turn, each run starting where the last
// left off, as the app applies them.
std::vector<float> follow (Router& router, int parameter, std::initializer_list<Message> messages)
{
    auto values = defaults();
    std::vector<float> seen;
    for (const auto& message : messages)
    {
        Changes changes (values);
        router.handle (message, changes);
        // The values are copied back so that the next message sees the state this one left.
        values = changes.values;
        seen.push_back (values[(std::size_t) parameter]);
    }
    return seen;
}
} // namespace

TEST (MidiRouter, ToggleActsOnThePressOnly)
{
    auto router = routerWith ("bypass cc 80 toggle\nsync note 40");
    // A momentary switch: 127 then 0; a repeated press value does not toggle again.
    EXPECT_EQ (follow (router, kBypassIndex, { cc (80, 127), cc (80, 0), cc (80, 127), cc (80, 127), cc (80, 0), cc (80, 64) }),
               (std::vector<float> { 1, 1, 0, 0, 0, 1 }));
    EXPECT_EQ (follow (router, kSyncIndex, { noteOn (40), noteOff (40), noteOn (40), noteOff (40) }),
               (std::vector<float> { 1, 1, 0, 0 }));
}

TEST (MidiRouter, LatchFollowsTheSwitch)
{
    auto router = routerWith ("bypass cc 80 latch\nsync note 40 latch");
    EXPECT_EQ (follow (router, kBypassIndex, { cc (80, 127), cc (80, 127), cc (80, 63), cc (80, 64) }),
               (std::vector<float> { 1, 1, 0, 1 }));
    EXPECT_EQ (follow (router, kSyncIndex, { noteOn (40), noteOff (40) }), (std::vector<float> { 1, 0 }));
}

TEST (MidiRouter, AbsoluteFollowsTheRangeThroughTheParameterTable)
{
    auto router = routerWith ("mix cc 7\nspeed cc 8\nrepeats cc 9\nvolume note 60");
    // The expectations show the position snapped to each step: 64/127 ≈ 0.5039 reads 0.504 for
    // mix, -12 + 24 × 64/127 ≈ 0.09 reads 0 semitones, and 1 + 9 × 60/127 ≈ 5.25 reads 5 repeats.
    EXPECT_EQ (follow (router, kMixIndex, { cc (7, 0), cc (7, 127), cc (7, 64) }), (std::vector<float> { 0.0f, 1.0f, 0.504f }));
    EXPECT_EQ (follow (router, kSpeedIndex, { cc (8, 0), cc (8, 127), cc (8, 64) }), (std::vector<float> { -12.0f, 12.0f, 0.0f }));
    EXPECT_EQ (follow (router, kRepeatsIndex, { cc (9, 0), cc (9, 127), cc (9, 60) }), (std::vector<float> { 1.0f, 10.0f, 5.0f }));
    // A note sets its velocity's position; its release leaves it.
    EXPECT_EQ (follow (router, kVolumeIndex, { { Kind::noteOn, 1, 60, 127 }, noteOff (60) }), (std::vector<float> { 1.0f, 1.0f }));
}

TEST (MidiRouter, RelativeStepsAndStopsAtTheEnds)
{
    auto router = routerWith ("repeats cc 21 relative\nmix cc 22 relative\nrepeats note 50 relative");
    // Values 1 to 63 step up by that many, 65 to 127 step down by 128 minus the value, and 0 and
    // 64 do nothing: from 1, +1 gives 2, +3 gives 5, 127 gives 4, then 63 is limited to 10 and 65
    // to 1.
    EXPECT_EQ (follow (router, kRepeatsIndex, { cc (21, 1), cc (21, 3), cc (21, 127), cc (21, 0), cc (21, 64), cc (21, 63), cc (21, 65) }),
               (std::vector<float> { 2, 5, 4, 4, 4, 10, 1 }));
    EXPECT_EQ (follow (router, kRepeatsIndex, { cc (21, 100), noteOn (50), noteOff (50) }), (std::vector<float> { 1, 2, 2 }));
    const auto mix = follow (router, kMixIndex, { cc (22, 1), cc (22, 127), cc (22, 127) });
    EXPECT_FLOAT_EQ (mix[0], 0.51f);
    EXPECT_FLOAT_EQ (mix[2], 0.49f);
}

TEST (MidiRouter, ChannelsAndTypesKeepApart)
{
    auto router = routerWith ("mix cc 7 channel 2\nvolume cc 7\nclock note 7");
    auto values = defaults();
    Changes changes (values);
    // A cc 7 on channel 1 reaches only the volume binding: mix listens on channel 2, and clock
    // listens to note 7.
    router.handle (cc (7, 0, 1), changes);
    EXPECT_FALSE (changes.changed[kMixIndex]);
    EXPECT_TRUE (changes.changed[kVolumeIndex]);
    EXPECT_FALSE (changes.changed[kClockIndex]);
    router.handle (cc (7, 0, 2), changes);
    EXPECT_TRUE (changes.changed[kMixIndex]);
}

TEST (MidiRouter, TapsAndProgramsAreHandedOn)
{
    auto router = routerWith ("tap note 36\ntap cc 64");
    Changes changes (defaults());
    for (const auto& message : { noteOn (36), noteOff (36), cc (64, 127), cc (64, 127), cc (64, 0), cc (64, 127) })
        router.handle (message, changes);
    // Three taps: the note on, the first cc 127, and the cc 127 after its release; the note off,
    // the repeated 127 and the 0 count none.
    EXPECT_EQ (changes.taps, 3);
    EXPECT_FALSE (changes.changed[kMixIndex]);

    router.handle ({ Kind::programChange, 1, 2, 0 }, changes);
    router.handle ({ Kind::programChange, 1, 5, 0 }, changes);
    // Only the last program change is kept.
    EXPECT_EQ (changes.program, 5);
}

TEST (MidiRouter, LearnBindsTheNextCcOrNoteToTheArmedControl)
{
    Router router;
    router.arm (kBypassIndex);
    Changes changes (defaults());

    // A note off or a clock is not something to learn.
    router.handle (noteOff (10), changes);
    router.handle ({ Kind::clock, 0, 0, 0 }, changes);
    EXPECT_FALSE (changes.learned);

    router.handle (cc (80, 127, 3), changes);
    ASSERT_TRUE (changes.learned);
    // The cc learned for bypass becomes a toggle binding on the channel it came on, 3.
    EXPECT_EQ (*changes.learned, (Binding { kBypassIndex, SourceType::cc, 80, 3, Mode::toggle }));
    EXPECT_EQ (router.armedControl(), -1);
    // The learning press itself changes nothing, nor does its release.
    EXPECT_FALSE (changes.changed[kBypassIndex]);
    EXPECT_EQ (follow (router, kBypassIndex, { cc (80, 0, 3), cc (80, 127, 3) }), (std::vector<float> { 0, 1 }));

    // Learning again replaces the control's binding; a knob learns absolute.
    router.arm (kBypassIndex);
    follow (router, kBypassIndex, { noteOn (36, 1) });
    router.arm (kMixIndex);
    follow (router, kMixIndex, { cc (7, 10, 1) });
    // Bypass's note binding replaced its cc binding, so two remain.
    ASSERT_EQ (router.bindings().size(), 2);
    EXPECT_EQ (lineText (router.bindings()[0]), "bypass note 36 channel 1 toggle");
    EXPECT_EQ (lineText (router.bindings()[1]), "mix cc 7 channel 1 absolute");

    auto forgotten = router.bindings();
    // forget returns how many bindings it removed; it works here on a copy, so the router keeps
    // both.
    EXPECT_EQ (forgotten.forget (kBypassIndex), 1);
    EXPECT_EQ (forgotten.size(), 1);
}

TEST (MidiRouter, AFloodComesOutAsOneChangePerParameter)
{
    auto router = routerWith ("mix cc 7\nbypass cc 80");
    Changes changes (defaults());
    // Every message goes into one Changes, which keeps one value per parameter however many
    // arrive.
    for (int i = 0; i < 10000; ++i)
    {
        router.handle (cc (7, i % 128), changes);
        router.handle (cc (80, (i % 2) * 127), changes);
    }
    EXPECT_TRUE (changes.changed[kMixIndex]);
    // The last mix message is cc 7 with value 9999 % 128 = 15, so mix sits at position 15/127.
    EXPECT_FLOAT_EQ (changes.values[kMixIndex], valueAtPosition (kMixIndex, (9999 % 128) / 127.0f));
    // 5000 presses: an even number of toggles.
    EXPECT_EQ (changes.values[kBypassIndex], 0.0f);
}
