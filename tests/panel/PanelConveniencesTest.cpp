// The panel's conveniences, through synthesised events on the real panel:
// the wheel, fine drags, the keyboard and its focus ring, tooltips with
// units, and a window that fits the screen. Each change must reach the host
// as one gesture.

#include "PanelCanvas.h"
#include "PixelFont.h"
#include "support/PanelImages.h"
#include "PanelRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;
using Events = std::vector<std::string>;

namespace
{
// Prints a 0..1 value with four decimals, then strips trailing zeros and then a trailing dot, so
// 0.5 gives "0.5", 1 gives "1" ("1.0000" to "1." to "1") and 0 gives "0".
std::string normalised (float v)
{
    return juce::String (v, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".").toStdString();
}

// The gesture a host hears for one change of a parameter to a value in its own units.
Events gesture (QuorinProcessor& proc, const std::string& id, float value)
{
    // The id must name a parameter of parameterState, because the pointer is used without a check.
    const auto* p = proc.parameterState.getParameter (id);
    // The host hears values on the parameter's 0..1 scale, so the expected value is first mapped
    // through the parameter's own range. One change is always a begin, a single set and an end.
    return { "begin " + id, "set " + id + " " + normalised (p->getNormalisableRange().convertTo0to1 (value)), "end " + id };
}

// Points are in 1x panel coordinates, and a 2x case doubles them. The knobs sit in a row at y 150.
const juce::Point<int> kMixAt { 155, 150 }, kClockAt { 255, 150 }, kSpeedAt { 355, 150 }, kVolumeAt { 455, 150 };
// The REPEATS cell and its minus and plus buttons sit in a row at y 260.
const juce::Point<int> kCellAt { 250, 260 }, kMinusAt { 190, 260 }, kPlusAt { 335, 260 };
// kNowhere is a point on the background, where neither the wheel nor a click reaches any control.
const juce::Point<int> kSyncAt { 390, 260 }, kBypassAt { 470, 260 }, kNowhere { 50, 50 };

// No modifier keys and no mouse buttons held.
const juce::ModifierKeys kNoMods {};
// The separator between the two readings in CLOCK tooltips.
const juce::String kDot = juce::String (juce::CharPointer_UTF8 ("\xc2\xb7"));
const juce::String kMinus = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));   // the hosts' minus in "−inf dB"
} // namespace

//==============================================================================
// Knob values are stored on a grid of 0.001, so a parameter may hold a
// value a little off what the panel sent.
constexpr float kStoredWithin = 0.0006f;

TEST (PanelWheel, OneNotchStepsTheControlUnderThePointer)
{
    // expected: what the panel sends, in the parameter's units.
    struct Case { const char* what; int scale; juce::Point<int> at; float delta; juce::ModifierKeys mods; bool reversed;
                  // scale is the panel's scale factor. reversed marks a wheel that reports its
                  // direction inverted, so a notch up lowers MIX to 0.49.
                  const char* id; float expected; };
    // SPEED moves a whole semitone even with Shift, so both SPEED cases end at 1. The REPEATS
    // cell, minus and plus all step the same parameter from the 5 set below.
    const Case cases[] {
        { "MIX up", 1, kMixAt, PanelRig::kNotch, kNoMods, false, "mix", 0.51f },
        { "MIX down with Shift", 1, kMixAt, -PanelRig::kNotch, PanelRig::withShift(), false, "mix", 0.499f },
        { "CLOCK down with Ctrl", 1, kClockAt, -PanelRig::kNotch, PanelRig::withCtrl(), false, "clock", 0.499f },
        { "SPEED up a semitone", 1, kSpeedAt, PanelRig::kNotch, kNoMods, false, "speed", 1.0f },
        { "SPEED has no finer step", 1, kSpeedAt, PanelRig::kNotch, PanelRig::withShift(), false, "speed", 1.0f },
        // From +0.02 dB: to the next whole decibel, or a tenth below the nearest tenth.
        { "VOLUME up a decibel", 1, kVolumeAt, PanelRig::kNotch, kNoMods, false, "volume", 41.0f / 46.0f },
        { "VOLUME down a tenth with Shift", 1, kVolumeAt, -PanelRig::kNotch, PanelRig::withShift(), false, "volume", 399.0f / 460.0f },
        { "REPEATS cell up", 1, kCellAt, PanelRig::kNotch, kNoMods, false, "repeats", 6.0f },
        { "minus down", 1, kMinusAt, -PanelRig::kNotch, kNoMods, false, "repeats", 4.0f },
        { "plus up", 1, kPlusAt, PanelRig::kNotch, kNoMods, false, "repeats", 6.0f },
        { "MIX at 2x", 2, kMixAt * 2, PanelRig::kNotch, kNoMods, false, "mix", 0.51f },
        { "a reversed wheel turns the other way", 1, kMixAt, PanelRig::kNotch, kNoMods, true, "mix", 0.49f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PanelRig rig (c.scale);
        // REPEATS starts at 5 so the cell and the buttons can move both ways. It is set before
        // HostLog exists, so it leaves no event in the log.
        rig.set ("repeats", 5.0f);
        HostLog host (rig.proc);

        // The flag after the modifiers marks a smooth wheel, and this one is a plain notch.
        rig.wheel (c.at, c.delta, c.mods, false, c.reversed);

        // The stored value may sit on the 0.001 grid rather than exactly at the sent value.
        EXPECT_NEAR (rig.raw (c.id), c.expected, kStoredWithin);
        // One notch must reach the host as exactly one begin, set and end.
        EXPECT_EQ (host.take(), gesture (rig.proc, c.id, c.expected));
    }
}

TEST (PanelWheel, SwitchesAndTheBackgroundIgnoreItAndSmoothWheelsAddUp)
{
    PanelRig rig;
    HostLog host (rig.proc);

    // A notch over SYNC, BYPASS or the background changes nothing.
    for (auto at : { kSyncAt, kBypassAt, kNowhere })
        rig.wheel (at, PanelRig::kNotch);
    // Not even an empty begin and end pair may reach the host.
    EXPECT_TRUE (host.take().empty());

    // Half notches from a smooth wheel: a step on every second one.
    rig.wheel (kMixAt, PanelRig::kNotch / 2, kNoMods, true);
    // Half a notch is held back, not rounded into a step.
    EXPECT_TRUE (host.take().empty());
    rig.wheel (kMixAt, PanelRig::kNotch / 2, kNoMods, true);
    // The second half completes a notch, and MIX steps once from 0.5 to 0.51.
    EXPECT_EQ (host.take(), gesture (rig.proc, "mix", 0.51f));

    // At the top of REPEATS a notch up still opens and closes a gesture.
    rig.set ("repeats", 10.0f);
    // Discards the events of the set above, so only the wheel's gesture is compared.
    host.take();
    rig.wheel (kPlusAt, PanelRig::kNotch);
    // The value stays at 10, yet the host still gets begin, set 10 and end.
    EXPECT_EQ (host.take(), gesture (rig.proc, "repeats", 10.0f));
}

//==============================================================================
TEST (PanelDrags, ShiftOrCtrlDragMovesAtATenthAndCarriesOnWhenTheyChange)
{
    PanelRig rig;
    HostLog host (rig.proc);
    const auto left = PanelRig::leftButton();

    rig.press (kMixAt, PanelRig::withShift (left));
    // At full speed 9 pixels make 0.1, so at a tenth 45 pixels make 0.05.
    rig.dragTo ({ 155, 105 }, PanelRig::withShift (left));   // 45 up at a tenth: +0.05
    rig.dragTo ({ 155, 96 }, left);                           // Shift let go: carries on from 0.55
    rig.dragTo ({ 155, 87 }, left);                           // 9 up at full speed: +0.1
    rig.dragTo ({ 155, 87 }, PanelRig::withCtrl (left));      // Ctrl: carries on from 0.65
    rig.dragTo ({ 155, 132 }, PanelRig::withCtrl (left));     // 45 down at a tenth: -0.05
    rig.release ({ 155, 132 });

    // The press opens the gesture and the release closes it, and every move sends a set. Where a
    // modifier changes, the drag starts again from the current value without moving it, so 0.55
    // and 0.65 each appear twice.
    EXPECT_EQ (host.take(), (Events { "begin mix", "set mix 0.55", "set mix 0.55", "set mix 0.65", "set mix 0.65",
                                      "set mix 0.6", "end mix" }));
    // The drag arithmetic must land on 0.6 itself, not merely within the storage grid.
    EXPECT_NEAR (rig.raw ("mix"), 0.6f, 1e-6f);

    // SPEED: 90 pixels at a tenth make 2.4 semitones, snapped to 2.
    rig.press (kSpeedAt, PanelRig::withShift (left));
    // From y 150 to 60 is 90 pixels.
    rig.dragTo ({ 355, 60 }, PanelRig::withShift (left));
    rig.release ({ 355, 60 });
    // SPEED snaps to whole semitones, so the result compares exactly.
    EXPECT_EQ (rig.raw ("speed"), 2.0f);
}

//==============================================================================
TEST (PanelKeyboard, KeysStepTheFocusedControlAsOneGestureEach)
{
    using K = juce::KeyPress;
    // tabs is how many Tab presses come first; a negative count presses Shift+Tab instead, and 0
    // leaves no control focused. changes says whether the key is taken and a gesture expected.
    struct Case { const char* what; int tabs; std::function<void (PanelRig&)> setUp; int key; juce::ModifierKeys mods;
                  const char* id; float expected; bool changes; };
    auto none = [] (PanelRig&) {};
    // Builds a setUp that puts one parameter at a value before focus moves and logging starts.
    auto at = [] (const char* id, float v) { return [=] (PanelRig& r) { r.set (id, v); }; };
    const auto shift = PanelRig::withShift();

    // Tab order here runs MIX, CLOCK, SPEED, VOLUME, REPEATS, SYNC, and one Shift+Tab lands on
    // BYPASS. Delete and Backspace restore the default, for example MIX 0.5, SPEED 0, VOLUME 0.87
    // and REPEATS 1. Home and End go to the ends of the range.
    const Case cases[] {
        { "MIX Up", 1, none, K::upKey, kNoMods, "mix", 0.51f, true },
        { "MIX Right", 1, none, K::rightKey, kNoMods, "mix", 0.51f, true },
        { "MIX Shift+Up", 1, none, K::upKey, shift, "mix", 0.501f, true },
        { "MIX Down", 1, none, K::downKey, kNoMods, "mix", 0.49f, true },
        { "MIX Left", 1, none, K::leftKey, kNoMods, "mix", 0.49f, true },
        { "MIX End", 1, none, K::endKey, kNoMods, "mix", 1.0f, true },
        { "MIX Home", 1, none, K::homeKey, kNoMods, "mix", 0.0f, true },
        { "MIX Delete", 1, at ("mix", 0.2f), K::deleteKey, kNoMods, "mix", 0.5f, true },
        { "MIX Backspace", 1, at ("mix", 0.2f), K::backspaceKey, kNoMods, "mix", 0.5f, true },
        { "Space does nothing on a knob", 1, none, K::spaceKey, kNoMods, "mix", 0.5f, false },
        { "CLOCK Shift+Down", 2, none, K::downKey, shift, "clock", 0.499f, true },
        { "SPEED Up", 3, none, K::upKey, kNoMods, "speed", 1.0f, true },
        { "SPEED End", 3, none, K::endKey, kNoMods, "speed", 12.0f, true },
        { "SPEED Backspace", 3, at ("speed", -5.0f), K::backspaceKey, kNoMods, "speed", 0.0f, true },
        { "VOLUME Delete", 4, at ("volume", 0.2f), K::deleteKey, kNoMods, "volume", 0.87f, true },
        { "VOLUME Home", 4, none, K::homeKey, kNoMods, "volume", 0.0f, true },
        { "REPEATS Up", 5, at ("repeats", 5.0f), K::upKey, kNoMods, "repeats", 6.0f, true },
        { "REPEATS Shift+Down", 5, at ("repeats", 5.0f), K::downKey, shift, "repeats", 4.0f, true },
        { "REPEATS Home", 5, at ("repeats", 5.0f), K::homeKey, kNoMods, "repeats", 1.0f, true },
        { "REPEATS End", 5, at ("repeats", 5.0f), K::endKey, kNoMods, "repeats", 10.0f, true },
        { "REPEATS Delete", 5, at ("repeats", 5.0f), K::deleteKey, kNoMods, "repeats", 1.0f, true },
        { "SYNC Space", 6, none, K::spaceKey, kNoMods, "sync", 1.0f, true },
        { "SYNC Return", 6, at ("sync", 1.0f), K::returnKey, kNoMods, "sync", 0.0f, true },
        { "SYNC Up", 6, none, K::upKey, kNoMods, "sync", 1.0f, true },
        { "SYNC Down", 6, at ("sync", 1.0f), K::downKey, kNoMods, "sync", 0.0f, true },
        { "SYNC End", 6, none, K::endKey, kNoMods, "sync", 1.0f, true },
        { "SYNC Delete", 6, at ("sync", 1.0f), K::deleteKey, kNoMods, "sync", 0.0f, true },
        { "BYPASS (Shift+Tab) Return", -1, none, K::returnKey, kNoMods, "bypass", 1.0f, true },
        { "BYPASS Space", -1, at ("bypass", 1.0f), K::spaceKey, kNoMods, "bypass", 0.0f, true },
        { "no focus, no keys", 0, none, K::upKey, kNoMods, "mix", 0.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PanelRig rig;
        c.setUp (rig);
        // Each Tab must be taken by the panel, or focus would not be where the case expects.
        for (int i = 0; i < std::abs (c.tabs); ++i)
            ASSERT_TRUE (rig.key (K::tabKey, c.tabs < 0 ? PanelRig::withShift() : kNoMods));
        // The log starts after setUp and the Tabs, so it holds only the key's gesture.
        HostLog host (rig.proc);

        // key reports whether the panel handled the key. Space on a knob and any key with no focus
        // are passed on.
        EXPECT_EQ (rig.key (c.key, c.mods), c.changes);
        EXPECT_NEAR (rig.raw (c.id), c.expected, kStoredWithin);
        EXPECT_EQ (host.take(), c.changes ? gesture (rig.proc, c.id, c.expected) : Events {});
    }
}

TEST (PanelKeyboard, TabMovesAVisibleFocusRingThroughTheControls)
{
    PanelRig rig;
    // Renders once so the reference image shows the panel with no ring and no tooltip.
    rig.tick();
    const juce::Image plain = rig.panel->getCanvas();

    std::vector<int> visited;
    // One Tab more than there are controls. The expected list has eight entries, so it shows the
    // wrap from the last control back to the first.
    for (int i = 0; i < quorin::kNumControls + 1; ++i)
    {
        rig.key (juce::KeyPress::tabKey);
        visited.push_back (rig.panel->getFocusedControl());
    }
    EXPECT_EQ (visited, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 0 }));
    rig.key (juce::KeyPress::tabKey, PanelRig::withShift());
    // Shift+Tab from the first control goes back to the last, BYPASS.
    EXPECT_EQ (rig.panel->getFocusedControl(), 6);

    // On BYPASS: a corner mark in orange at each corner of its rectangle, and
    // nothing changed outside the rectangle but the tooltip.
    rig.tick();
    const auto& canvas = rig.panel->getCanvas();
    const auto box = quorin::focusBox (quorin::kBypassControl);
    // Rectangle right and bottom are exclusive, hence the minus one for the far corners.
    for (auto corner : { juce::Point<int> (box.x, box.y), { box.right() - 1, box.y }, { box.x, box.bottom() - 1 },
                         { box.right() - 1, box.bottom() - 1 } })
        EXPECT_EQ (canvas.getPixelAt (corner.x, corner.y).getARGB(), quorin::kOrange) << corner.toString();

    // A focused control shows its tooltip, so that block is excused from the comparison together
    // with its margin.
    const auto tip = quorin::PanelCanvas::tooltipBlock (quorin::kBypassControl, rig.panel->getTooltipText());
    const juce::Rectangle<int> tipArea = juce::Rectangle<int> (tip.x, tip.y, tip.w, tip.h).expanded (quorin::kTooltipMargin);
    for (int y = 0; y < quorin::kPanelHeight; ++y)
        for (int x = 0; x < quorin::kPanelWidth; ++x)
            if (! box.contains (x, y) && ! tipArea.contains (x, y))
            {
                // ASSERT stops at the first differing pixel instead of reporting the whole panel.
                ASSERT_EQ (canvas.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << "," << y;
            }

    // Escape takes the ring away, and so does losing the keyboard focus.
    EXPECT_TRUE (rig.key (juce::KeyPress::escapeKey));
    rig.tick();
    EXPECT_EQ (rig.panel->getFocusedControl(), -1);
    // An empty description means the canvas matches the reference image pixel for pixel.
    EXPECT_EQ (describeDifference (rig.panel->getCanvas(), plain), "");

    rig.key (juce::KeyPress::tabKey);
    // The call stands in for the host taking keyboard focus away after a Tab has put the ring
    // back.
    rig.panel->focusLost (juce::Component::focusChangedDirectly);
    rig.tick();
    EXPECT_EQ (describeDifference (rig.panel->getCanvas(), plain), "");
}

//==============================================================================
TEST (PanelTooltip, ShowsAfterTheDelayInTheFontAndColoursAndHidesOnLeave)
{
    PanelRig rig;
    rig.move (kMixAt);
    // Ticks one short of the delay.
    for (int i = 1; i < QuorinPanel::kTooltipDelayTicks; ++i)
        rig.tick();
    EXPECT_EQ (rig.panel->getTooltipText(), "");
    EXPECT_EQ (compareWithGolden (rig.panel->getCanvas(), "panel_default"), "");

    // The tick that completes the delay shows the tooltip.
    rig.tick();
    const juce::String text = "MIX 50 %";
    ASSERT_EQ (rig.panel->getTooltipText(), text);

    // An orange block with the text in black, a black margin around it.
    const auto block = quorin::PanelCanvas::tooltipBlock (quorin::kMixKnob, text);
    const juce::Rectangle<int> area (block.x, block.y, block.w, block.h);
    // Two pixels larger than the block, for the one-pixel black margin on each side.
    juce::Image want (juce::Image::ARGB, area.getWidth() + 2, area.getHeight() + 2, false);
    want.clear (want.getBounds(), juce::Colours::black);
    want.clear (want.getBounds().reduced (1), juce::Colour (quorin::kOrange));
    // The text starts at the padding, plus one for the margin.
    quorinfont::drawLabel (want, stripImage(), text, 1 + quorin::kTooltipPadding, 1 + quorin::kTooltipPadding, juce::Colours::black);
    EXPECT_EQ (describeDifference (rig.panel->getCanvas().getClippedImage (area.expanded (1)), want), "");
    // The block's centre must lie within a pixel of the MIX knob's centre.
    EXPECT_LE (std::abs (area.getX() + area.getWidth() / 2.0 - quorin::kKnobCX[0]), 1.0) << "centred under the knob";
    EXPECT_GT (area.getY(), quorin::kKnobBoxBottom) << "below the knob";

    // Another control starts the delay again; leaving hides it.
    rig.move (kClockAt);
    // After moving to another control, a single tick shows nothing, because the delay starts over.
    rig.tick();
    EXPECT_EQ (rig.panel->getTooltipText(), "");
    rig.waitForTooltip();
    EXPECT_TRUE (rig.panel->getTooltipText().startsWith ("CLOCK"));

    rig.leave (kClockAt);
    rig.tick();
    EXPECT_EQ (rig.panel->getTooltipText(), "");
    // Once hidden, the tooltip leaves no trace, and the panel matches the default golden image
    // again.
    EXPECT_EQ (compareWithGolden (rig.panel->getCanvas(), "panel_default"), "");
}

TEST (PanelTooltip, ExactValuesWithUnits)
{
    struct Case { juce::Point<int> at; std::function<void (PanelRig&)> setUp; juce::String text; };
    auto none = [] (PanelRig&) {};
    auto at = [] (const char* id, float v) { return [=] (PanelRig& r) { r.set (id, v); }; };
    // Turns SYNC on and sets the tempo. At 120 BPM a beat lasts 0.5 s, so the 1/8 window in the
    // cases below is 0.25 s.
    auto syncedAt = [] (double bpm) { return [=] (PanelRig& r) { r.set ("sync", 1.0f); r.proc.syncTempo = bpm; }; };

    // VOLUME at 0.5 reads -17.0 dB and at 0.01 reads minus infinity. The plus button shows the
    // REPEATS value, which defaults to 1.
    const Case cases[] {
        { kMixAt, none, "MIX 50 %" },
        { kMixAt, at ("mix", 0.333f), "MIX 33.3 %" },
        { kClockAt, none, "CLOCK 5.6K " + kDot + " 1.3371 s window" },
        { kClockAt, at ("clock", 1.0f), "CLOCK 18K " + kDot + " 0.4160 s window" },
        { kClockAt, syncedAt (120.0), "CLOCK 1/8 " + kDot + " 0.2500 s window" },
        { kSpeedAt, at ("speed", 3.0f), "SPEED +3 st" },
        { kSpeedAt, none, "SPEED 0 st" },
        { kSpeedAt, at ("speed", -12.0f), "SPEED -12 st" },
        { kVolumeAt, none, "VOLUME +0.0 dB" },
        { kVolumeAt, at ("volume", 0.5f), "VOLUME -17.0 dB" },
        { kVolumeAt, at ("volume", 1.0f), "VOLUME +6.0 dB" },
        { kVolumeAt, at ("volume", 0.01f), "VOLUME " + kMinus + "inf dB" },
        { kCellAt, at ("repeats", 4.0f), "REPEATS 4" },
        { kPlusAt, none, "REPEATS 1" },
        { kSyncAt, none, "SYNC off" },
        { kSyncAt, syncedAt (120.0), "SYNC 1/8 at 120 BPM" },
        { kSyncAt, syncedAt (92.5), "SYNC 1/8 at 92.5 BPM" },
        { kBypassAt, none, "BYPASS off" },
        { kBypassAt, at ("bypass", 1.0f), "BYPASS on" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        PanelRig rig;
        c.setUp (rig);
        rig.move (c.at);
        rig.waitForTooltip();
        EXPECT_EQ (rig.panel->getTooltipText(), c.text);

        // Every character is in the font: glyphs, spaces, and the leading
        // bytes of the middle dot and the minus sign, which take no room.
        for (auto* p = c.text.toRawUTF8(); *p != 0; ++p)
            EXPECT_TRUE (*p == ' ' || *p == '\xc2' || *p == '\xe2' || *p == '\x88' || quorinfont::findLabelGlyph (*p) != nullptr)
                << "no glyph for " << *p;
    }
}

TEST (PanelTooltip, ADragOrTheKeyboardShowsTheValueAtOnce)
{
    PanelRig rig;
    rig.press (kMixAt);
    // 20 pixels up at full speed, 0.1 per 9 pixels, gives 0.5 + 0.222 = 0.722.
    rig.dragTo ({ 155, 130 });
    rig.tick();
    EXPECT_EQ (rig.panel->getTooltipText(), "MIX 72.2 %");
    rig.release ({ 155, 130 });
    rig.tick();
    // The value stays shown after the release while the pointer is still over the knob.
    EXPECT_EQ (rig.panel->getTooltipText(), "MIX 72.2 %") << "still over the knob";

    PanelRig keys;
    keys.key (juce::KeyPress::tabKey);
    keys.key (juce::KeyPress::tabKey);
    // Two Tabs focus CLOCK, and Up steps it. The tooltip follows at once, without the hover delay.
    keys.key (juce::KeyPress::upKey);
    keys.tick();
    EXPECT_EQ (keys.panel->getTooltipText(), "CLOCK 5.8K " + kDot + " 1.2939 s window");

    // The mouse takes over again.
    keys.move (kNowhere);
    keys.tick();
    EXPECT_EQ (keys.panel->getTooltipText(), "");
}

//==============================================================================
TEST (PanelFitsTheScreen, LargestSavedOrSmallerScaleThatFits)
{
    // chrome is what the window frame adds to the panel's size. saved is the scale the plug-in
    // keeps, and shown is the scale expected to open.
    struct Case { int width, height; juce::Point<int> chrome; int saved, shown; };
    // The panel is 528 by 288 at 1x. For example, at 1600 by 900, 3x is 864 high, which fits, but
    // adding a 40-pixel title bar makes 904 and drops it to 2x. At 1920 by 1050, 4x is 2112 wide
    // and falls back to 3x.
    const Case cases[] {
        { 3840, 2160, {}, 4, 4 },
        { 1920, 1050, {}, 4, 3 },
        { 1920, 1050, {}, 3, 3 },
        { 1600, 900, { 0, 40 }, 3, 2 },     // the title bar tips 3x over
        { 1600, 900, {}, 3, 3 },
        { 1366, 740, {}, 3, 2 },
        { 1366, 740, {}, 1, 1 },
        { 1024, 600, {}, 2, 1 },
        { 400, 240, {}, 3, 1 },             // nothing fits: 1x all the same
        { 0, 0, {}, 3, 3 },                 // no display known
    };

    for (const auto& c : cases)
        EXPECT_EQ (QuorinPanel::fittingScale (c.saved, { 0, 0, c.width, c.height }, c.chrome), c.shown)
            << c.width << " x " << c.height << ", chrome " << c.chrome.toString() << ", saved " << c.saved;
}

TEST (PanelFitsTheScreen, ARestoredScaleTooLargeOpensSmallerAndIsKept)
{
    // Scale 3 is saved, but the usable area is 1366 by 740, where 3x (864 high) does not fit.
    PanelRig rig (3, { 0, 0, 1366, 740 });
    // It opens at 2x, which is 2 × 528 by 2 × 288.
    EXPECT_EQ (rig.panel->getWidth(), 1056);
    EXPECT_EQ (rig.panel->getHeight(), 576);
    // The processor keeps the saved 3, not the 2 it opened at.
    EXPECT_EQ (rig.proc.getUiScale(), 3);

    juce::MemoryBlock state;
    rig.proc.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // The saved state also keeps 3, so a larger screen later gets 3x back.
    EXPECT_EQ (xml->getIntAttribute ("ui_scale"), 3);

    // Presses land where the smaller panel draws them.
    rig.clickPanel (470, 260);
    EXPECT_EQ (rig.raw ("bypass"), 1.0f);

    // The menu offers what fits and ticks what is shown.
    struct Item { bool enabled, ticked; };
    std::vector<Item> items;
    const auto menu = rig.panel->scaleMenu();   // the iterator only refers to the menu
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back ({ it.getItem().isEnabled, it.getItem().isTicked });
    // Three scales are offered. The shown 2x is ticked, and 3x is disabled because it does not fit
    // this area.
    ASSERT_EQ (items.size(), 3u);
    EXPECT_TRUE (items[0].enabled && ! items[0].ticked);
    EXPECT_TRUE (items[1].enabled && items[1].ticked);
    EXPECT_FALSE (items[2].enabled);

    // On a larger screen the saved scale comes back.
    rig.usableArea = PanelRig::kLargeScreen;
    // The tick makes the panel pick up the new area.
    rig.tick();
    // 3 × 528: the kept scale returns.
    EXPECT_EQ (rig.panel->getWidth(), 1584);
}
