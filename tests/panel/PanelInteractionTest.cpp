// Mouse control of the panel, seen from the host: which parameter changes,
// to what, and inside which gestures.

#include "PanelRig.h"

#include <gtest/gtest.h>

using namespace quorin;
using Events = std::vector<std::string>;

namespace
{
// Normalised REPEATS for a count of 1..10.
std::string repeatsSet (int n)
{
    // Maps a count onto 0..1 as (n - 1) / 9, prints it with four decimals, then trims trailing
    // zeros and then a bare trailing dot, so the text matches what the host log records; for
    // example 5 gives 0.4444, and 1 gives "0.0000", then "0.", then "0".
    return "set repeats " + juce::String ((n - 1) / 9.0f, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".").toStdString();
}

// A REPEATS click is expected to be exactly one set, wrapped in its own begin and end, with
// nothing else around it.
Events repeatsGesture (int n) { return { "begin repeats", repeatsSet (n), "end repeats" }; }

// A switch turned on or off: a host records it only between begin and end.
Events switchGesture (const std::string& id, bool on)
{
    return { "begin " + id, "set " + id + (on ? " 1" : " 0"), "end " + id };
}
// Both constants describe turning a switch on from off, which is the rig's starting state for
// these tests.
const Events kBypassOn = switchGesture ("bypass", true), kSyncOn = switchGesture ("sync", true);

// What the parameter itself tells its own listeners (a plug-in wrapper that
// watches parameters rather than the processor hears it this way).
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    // Registers itself on construction and unregisters in the destructor, so the log must not
    // outlive the parameter it holds by reference.
    explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }

    // The value is truncated to int, so a switch records "set 0" or "set 1" while any value
    // between them would also record 0; the parameter index is ignored.
    void parameterValueChanged (int, float v) override { events.push_back ("set " + std::to_string ((int) v)); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    Events events;
};
} // namespace

// Each case uses a fresh rig, so no click's toggle carries into the next. An empty expectation
// means the click touched no parameter at all.
TEST (PanelClicks, ButtonsAndRepeatsRegions)
{
    // The point is in component pixels, so at scale 2 the points 861 and 859 fall on panel columns
    // 430 and 429, either side of the BYPASS edge.
    struct Case { int scale; juce::Point<int> at; Events heard; };
    // From these cases, the REPEATS band spans columns 208..317 in cells 11 columns wide, so 218
    // is the last column of cell 1, 219 starts cell 2 and 317 ends cell 10; rows 245..275 count,
    // 244 and 276 do not.
    const Case cases[] {
        // BYPASS wins where the two buttons overlap.
        { 1, { 430, 250 }, kBypassOn },
        { 1, { 432, 250 }, kBypassOn },
        { 1, { 510, 274 }, kBypassOn },
        { 1, { 429, 250 }, kSyncOn },
        { 1, { 352, 246 }, kSyncOn },
        { 1, { 511, 250 }, {} },
        { 1, { 351, 245 }, {} },
        { 2, { 861, 501 }, kBypassOn },
        { 2, { 859, 501 }, kSyncOn },
        // Minus and plus from REPEATS 5.
        { 1, { 174, 247 }, repeatsGesture (4) },
        { 1, { 350, 273 }, repeatsGesture (6) },
        // The REPEATS band, row 260 and its top and bottom rows.
        { 1, { 208, 260 }, repeatsGesture (1) },
        { 1, { 218, 260 }, repeatsGesture (1) },
        { 1, { 219, 260 }, repeatsGesture (2) },
        { 1, { 317, 260 }, repeatsGesture (10) },
        { 1, { 250, 245 }, repeatsGesture (4) },
        { 1, { 250, 275 }, repeatsGesture (4) },
        { 1, { 318, 260 }, {} },
        { 1, { 250, 244 }, {} },
        { 1, { 250, 276 }, {} },
        { 2, { 417, 520 }, repeatsGesture (1) },
        // Nowhere in particular.
        { 1, { 50, 50 }, {} },
        { 1, { 205, 260 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("scale " + std::to_string (c.scale) + " at " + c.at.toString().toStdString());
        PanelRig rig (c.scale);
        // REPEATS is set before the log exists, so the expected events hold only what the click
        // itself causes.
        rig.set ("repeats", 5.0f);
        HostLog host (rig.proc);
        rig.click (c.at);
        EXPECT_EQ (host.take(), c.heard);
    }
}

TEST (PanelClicks, SwitchesToggleAsGesturesAndRepeatsStopsAtItsEnds)
{
    PanelRig rig;
    HostLog host (rig.proc);
    // Listens on the parameter itself, to check at the end that the same gestures reach parameter
    // listeners as reach the host.
    ParameterLog bypass (*rig.proc.parameterState.getParameter ("bypass"));

    rig.clickPanel (470, 260);
    EXPECT_EQ (host.take(), kBypassOn);
    // A second click on the same point toggles BYPASS back off as a gesture of its own.
    rig.clickPanel (470, 260);
    EXPECT_EQ (host.take(), switchGesture ("bypass", false));
    rig.clickPanel (390, 260);
    EXPECT_EQ (host.take(), kSyncOn);
    // The SYNC click adds nothing here; only the two BYPASS toggles reach this listener, each as
    // begin, set, end.
    EXPECT_EQ (bypass.events, (Events { "begin", "set 1", "end", "begin", "set 0", "end" }));

    // At the bottom end the click still sends a full gesture, but the value it sets is the same 1
    // it already had.
    rig.clickPanel (190, 260);   // minus at 1
    EXPECT_EQ (host.take(), repeatsGesture (1));
    EXPECT_EQ (rig.raw ("repeats"), 1.0f);

    rig.set ("repeats", 10.0f);
    // Drops the events caused by the set above, so only the click's events are compared.
    host.take();
    rig.clickPanel (335, 260);   // plus at 10
    EXPECT_EQ (host.take(), repeatsGesture (10));
    EXPECT_EQ (rig.raw ("repeats"), 10.0f);
}

// Each click of a double click acts on its own: two toggles leave a switch off, and two presses of
// plus take REPEATS from 3 to 5.
TEST (PanelClicks, EveryClickOfADoubleClickCounts)
{
    PanelRig rig;
    rig.set ("repeats", 3.0f);

    rig.doubleClick ({ 470, 260 });
    rig.doubleClick ({ 390, 260 });
    rig.doubleClick ({ 335, 260 });

    EXPECT_EQ (rig.raw ("bypass"), 0.0f);
    EXPECT_EQ (rig.raw ("sync"), 0.0f);
    EXPECT_EQ (rig.raw ("repeats"), 5.0f);
}

//==============================================================================
TEST (PanelDrags, APressAndReleaseWithoutMovementIsAnEmptyGesture)
{
    PanelRig rig;
    HostLog host (rig.proc);
    rig.click ({ 255, 150 });
    // Pressing and releasing without moving brackets nothing, and CLOCK keeps its default of 0.5.
    EXPECT_EQ (host.take(), (Events { "begin clock", "end clock" }));
    EXPECT_EQ (rig.raw ("clock"), 0.5f);
}

TEST (PanelDrags, NinetyPanelPixelsCoverTheRangeAtAnyScale)
{
    for (int scale : { 1, 2 })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        PanelRig rig (scale);
        HostLog host (rig.proc);
        // Knob 0 (MIX) is centred at panel column 155. The press point is scaled, but the sideways
        // move of 300 is not, because only vertical distance from the press row counts.
        const int x = 155 * scale, y = 150 * scale;

        rig.press ({ x, y });
        // 45 of the 90 pixels adds half the range, which takes MIX from its default 0.5 to 1.
        rig.dragTo ({ x, y - 45 * scale });    // up: 0.5 + 0.5
        // The value is clamped at 1, but a set is still sent for this move, which is why "set mix
        // 1" appears twice.
        rig.dragTo ({ x, y - 80 * scale });    // further up: still 1
        rig.dragTo ({ x + 300, y });           // back to the press row, anywhere across
        // 9 of 90 pixels is a tenth of the range, so MIX ends at 0.5 - 0.1 = 0.4.
        rig.dragTo ({ x, y + 9 * scale });     // down by a tenth of the range
        // Releasing far outside the panel still closes the gesture.
        rig.release ({ x, y + 400 });          // far outside the panel

        EXPECT_EQ (host.take(), (Events { "begin mix", "set mix 1", "set mix 1", "set mix 0.5", "set mix 0.4", "end mix" }));
        EXPECT_FLOAT_EQ (rig.raw ("mix"), 0.4f);

        // After the release, drags do nothing.
        rig.dragTo ({ x, y - 45 * scale });
        // Once released, the drag has no open gesture, so later moves send nothing.
        EXPECT_TRUE (host.take().empty());
    }
}

TEST (PanelDrags, SpeedMovesInWholeSemitones)
{
    struct Case { int up; float semitones; };
    // The 24 semitones are spread over 90 pixels, which is 3.75 pixels per semitone, rounded to
    // the nearest whole step. 1 pixel gives 0.27 of a semitone and snaps to 0, 2 pixels give 0.53
    // and snap to 1, and -100 pixels is clamped at -12.
    for (const auto& c : { Case { 1, 0.0f }, Case { 2, 1.0f }, Case { 45, 12.0f }, Case { -45, -12.0f }, Case { -100, -12.0f } })
    {
        PanelRig rig;
        HostLog host (rig.proc);
        rig.press ({ 355, 150 });
        rig.dragTo ({ 355, 150 - c.up });
        rig.release ({ 355, 150 - c.up });

        EXPECT_EQ (rig.raw ("speed"), c.semitones) << c.up << " pixels up";
        const auto events = host.take();
        // One move gives begin, one set, end.
        ASSERT_EQ (events.size(), 3u);
        // The host sees the normalised value (semitones + 12) / 24; for example +1 gives 0.5417,
        // printed the same way as repeatsSet.
        EXPECT_EQ (events[1], "set speed " + juce::String ((c.semitones + 12.0f) / 24.0f, 4)
                                                 .trimCharactersAtEnd ("0").trimCharactersAtEnd (".").toStdString());
    }
}

TEST (PanelDrags, DoubleClickRestoresEachKnobsDefaultAsAGestureOfItsOwn)
{
    struct Case { int knob; const char* id; float moved, def; };
    for (const auto& c : { Case { 0, "mix", 0.1f, 0.5f }, Case { 1, "clock", 0.9f, 0.5f },
                           Case { 2, "speed", -5.0f, 0.0f }, Case { 3, "volume", 0.2f, 0.87f } })
    {
        PanelRig rig;
        rig.set (c.id, c.moved);
        HostLog host (rig.proc);
        // Each knob's box is centred 100 columns further right than the one before; row 120 is
        // inside all four.
        rig.doubleClick ({ 155 + 100 * c.knob, 120 });

        // Each click's empty drag, then the default as a gesture of its own.
        EXPECT_FLOAT_EQ (rig.raw (c.id), c.def) << c.id;
        const std::string begin = "begin " + std::string (c.id), end = "end " + std::string (c.id);
        const auto events = host.take();
        // Two empty gestures from the two clicks, then begin, set, end for the default.
        ASSERT_EQ (events.size(), 7u);
        EXPECT_EQ (Events (events.begin(), events.begin() + 4), (Events { begin, end, begin, end }));
        EXPECT_EQ (events[4], begin);
        // Only the "set <id>" prefix is checked here; the printed value is not compared.
        EXPECT_EQ (events[5].rfind ("set " + std::string (c.id), 0), 0u) << events[5];
        EXPECT_EQ (events[6], end);
    }

    PanelRig rig;
    rig.set ("mix", 0.1f);
    HostLog host (rig.proc);
    // A double click away from every knob neither sends anything nor resets MIX.
    rig.doubleClick ({ 50, 50 });
    EXPECT_TRUE (host.take().empty());
    EXPECT_FLOAT_EQ (rig.raw ("mix"), 0.1f);
}

TEST (PanelKnobs, KnobAtKnobValueAndSetKnobValue)
{
    PanelRig rig (2);
    auto& ed = *rig.panel;

    // Knob boxes at scale 2: 93 x 93 panel pixels each, rows 105..197.
    EXPECT_EQ (ed.knobAt ({ 218, 210 }), 0);
    EXPECT_EQ (ed.knobAt ({ 403, 395 }), 0);
    EXPECT_EQ (ed.knobAt ({ 404, 300 }), -1);
    EXPECT_EQ (ed.knobAt ({ 418, 300 }), 1);
    EXPECT_EQ (ed.knobAt ({ 1003, 395 }), 3);
    EXPECT_EQ (ed.knobAt ({ 1003, 396 }), -1);
    EXPECT_EQ (ed.knobAt ({ 300, 208 }), -1);

    rig.set ("speed", -12.0f);
    // knobValue reports speed normalised over -12..+12, so -12 gives 0 and +6 gives 18/24 = 0.75.
    EXPECT_FLOAT_EQ (ed.knobValue (2), 0.0f);
    rig.set ("speed", 6.0f);
    EXPECT_FLOAT_EQ (ed.knobValue (2), 0.75f);

    // Values outside 0..1 are clamped, so 1.5 sets MIX to 1 and -0.2 sets VOLUME to 0.
    ed.setKnobValue (0, 1.5f);
    EXPECT_FLOAT_EQ (rig.raw ("mix"), 1.0f);
    ed.setKnobValue (3, -0.2f);
    EXPECT_FLOAT_EQ (rig.raw ("volume"), 0.0f);
    ed.setKnobValue (2, 0.52f);   // 12.48 steps of 1/24 snap to 12: 0 semitones
    EXPECT_FLOAT_EQ (rig.raw ("speed"), 0.0f);
}

//==============================================================================
TEST (PanelScaleMenu, ResultSetsScaleAndSizeWithoutRebuilding)
{
    PanelRig rig;
    // Composes the canvas first, so the copy below holds real content to compare against.
    rig.tick();
    const juce::Image canvas = rig.panel->getCanvas();

    rig.panel->scaleMenuChosen (3);
    EXPECT_EQ (rig.proc.getUiScale(), 3);
    // Scale 3 multiplies the 528 by 288 panel into 1584 by 864.
    EXPECT_EQ (rig.panel->getBounds(), juce::Rectangle<int> (0, 0, 1584, 864));

    // A result of 0 or below changes neither the scale nor the size.
    rig.panel->scaleMenuChosen (0);    // dismissed
    rig.panel->scaleMenuChosen (-1);
    EXPECT_EQ (rig.proc.getUiScale(), 3);
    EXPECT_EQ (rig.panel->getWidth(), 1584);

    rig.panel->scaleMenuChosen (2);
    EXPECT_EQ (rig.panel->getBounds(), juce::Rectangle<int> (0, 0, 1056, 576));
    // juce::Image equality compares the shared pixel data, so this shows that changing the scale
    // kept the same canvas rather than composing a new one.
    EXPECT_TRUE (rig.panel->getCanvas() == canvas);

    // The next poll sees nothing to do either.
    EXPECT_FALSE (rig.tickRebuilds());
}

TEST (PanelScaleMenu, RightPressOnAKnobStartsNoDrag)
{
    PanelRig rig;
    HostLog host (rig.proc);

    // A right press opens the scale menu instead of grabbing the knob, so the following drag sends
    // nothing.
    rig.press ({ 155, 150 }, PanelRig::rightButton());
    rig.dragTo ({ 155, 100 });
    rig.release ({ 155, 100 });
    // Closes the popup opened by the right press before the test ends.
    juce::PopupMenu::dismissAllActiveMenus();

    EXPECT_TRUE (host.take().empty());
    EXPECT_EQ (rig.raw ("mix"), 0.5f);
}
