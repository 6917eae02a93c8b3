// What the panel shows for a given state: arcs, dots, readouts, REPEATS,
// the SYNC and BYPASS buttons, when it recomposes, and how it is painted.

#include "PixelFont.h"
#include "support/PanelImages.h"
#include "PanelRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;

namespace
{
// Track pixels per knob in resources/base.png, and how many of them lie on
// the round ends (coloured at value 0; left grey at value 1).
constexpr int kTrackPixels = 2408;
// A lane pixel counts as start cap when its position is at most 0.001; the scan test below counts
// these.
constexpr int kStartCapPixels = 62;
// A lane pixel counts as end cap when its position is above 1.001, so it is never coloured, not
// even at value 1.
constexpr int kEndCapPixels = 58;

// The readout band is 41 by 7 at row 148, starting at column 135 for MIX and 100 columns further
// right for each later knob.
juce::Rectangle<int> readoutArea (int knob) { return { 135 + 100 * knob, 148, 41, 7 }; }

// The readout band as it should look: the text alone on black.
juce::Image expectedReadout (int knob, const juce::String& text)
{
    // The image is created uncleared and then filled with black, to match the black behind the
    // readouts on the canvas.
    juce::Image band (juce::Image::ARGB, 41, 7, false);
    band.clear (band.getBounds(), juce::Colours::black);
    // The knob's centre column is moved into band coordinates by subtracting the band's left edge,
    // and the text starts at the band's top row.
    quorinfont::drawText (band, stripImage(), text, quorin::kKnobCX[(size_t) knob] - (float) readoutArea (knob).getX(), 0,
                          juce::Colour (quorin::kKnobColours[(size_t) knob]));
    return band;
}

// Builds the knob's dot from a 15 by 15 square of the dots image, at column 131 + 100 * knob and
// row 186.
juce::Image dotSprite (int knob)
{
    const auto dots = dotsImage();
    juce::Image sprite (juce::Image::ARGB, 15, 15, true);
    for (int j = 0; j < 15; ++j)
        for (int k = 0; k < 15; ++k)
        {
            const auto c = dots.getPixelAt (131 + 100 * knob + k, 186 + j);
            // A pixel is kept only if its alpha is above 128 and its channels add up to 719 or
            // less. Kept pixels are made fully opaque, and the rest stay transparent so the
            // comparison skips them.
            if (c.getAlpha() > 128 && c.getRed() + c.getGreen() + c.getBlue() <= 719)
                sprite.setPixelAt (k, j, c.withAlpha ((juce::uint8) 255));
        }
    return sprite;
}

juce::Colour darkened (juce::Colour c)
{
    // Each channel is divided by 3 with integer truncation and the result is opaque; for example
    // cc6666 becomes 442222 and ff9900 becomes 553300.
    return juce::Colour ((juce::uint8) (c.getRed() / 3), (juce::uint8) (c.getGreen() / 3), (juce::uint8) (c.getBlue() / 3));
}

// Compares an area of the canvas with the background passed through f.
std::string compareArea (const juce::Image& canvas, juce::Rectangle<int> area, std::function<juce::Colour (juce::Colour)> f)
{
    // Walks the area row by row and reports only the first pixel that differs; an empty string
    // means the whole area matched.
    const auto base = baseImage();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto want = f (base.getPixelAt (x, y));
            if (canvas.getPixelAt (x, y) != want)
                return "(" + std::to_string (x) + "," + std::to_string (y) + ") is " + hex (canvas.getPixelAt (x, y)).toStdString()
                       + ", expected " + hex (want).toStdString();
        }
    return {};
}

// Passing this expects the area to be the unaltered background.
const auto unchanged = [] (juce::Colour c) { return c; };
} // namespace

//==============================================================================
TEST (PanelConstruction, ScansTheSameTrackForEveryKnobAndStartsThePoll)
{
    PanelRig rig;
    const auto base = baseImage();

    for (int knob = 0; knob < 4; ++knob)
    {
        const auto& lane = rig.panel->getLane (knob);
        // Every knob's lane has the same pixel count, which shows each lane was scanned from the
        // same track shape.
        ASSERT_EQ (lane.size(), kTrackPixels);

        int start = 0, end = 0;
        for (const auto& p : lane)
        {
            // Every lane pixel sits on the base image's grey track colour.
            ASSERT_EQ (base.getPixelAt (p.x, p.y).getARGB(), 0xff8a8a8a);
            start += p.pos <= 0.001f ? 1 : 0;
            end += p.pos > 1.001f ? 1 : 0;
        }
        EXPECT_EQ (start, kStartCapPixels);
        EXPECT_EQ (end, kEndCapPixels);
    }

    // At scale 1 the panel is its native 528 by 288.
    EXPECT_EQ (rig.panel->getWidth(), 528);
    EXPECT_EQ (rig.panel->getHeight(), 288);
    EXPECT_TRUE (rig.panel->isTimerRunning());
    // The poll runs about 30 times a second: integer division gives 33 ms.
    EXPECT_EQ (rig.panel->getTimerInterval(), 1000 / 30);
}

TEST (PanelRender, ShowsThePlainBackgroundUntilTheFirstTick)
{
    PanelRig rig;
    // Before any tick the canvas is the plain background; the first tick composes it and reports a
    // rebuild.
    EXPECT_EQ (describeDifference (rig.panel->getCanvas(), baseImage()), "");
    EXPECT_TRUE (rig.tickRebuilds());
    EXPECT_NE (describeDifference (rig.panel->getCanvas(), baseImage()), "");
}

TEST (PanelRender, ArcIsColouredUpToTheValue)
{
    struct Case { float value; int coloured; juce::Rectangle<int> dot; };
    // Value 0 colours just the 62 start-cap pixels, and value 1 colours all but the 58 end-cap
    // pixels; the count at 0.5 is not checked, hence -1.
    for (const auto& c : { Case { 0.0f, kStartCapPixels, { 132, 176, 15, 15 } },
                           Case { 1.0f, kTrackPixels - kEndCapPixels, { 165, 176, 15, 15 } },
                           Case { 0.5f, -1, { 149, 110, 15, 15 } } })
    {
        SCOPED_TRACE ("MIX " + std::to_string (c.value));
        PanelRig rig;
        rig.set ("mix", c.value);
        rig.tick();

        // Outside the dot's square, a track pixel is in the knob colour
        // exactly when its position is within the value.
        int coloured = 0;
        for (const auto& p : rig.panel->getLane (0))
        {
            // Uses the same 0.001 tolerance as the scan, so at value 0 exactly the start cap
            // counts as within the value.
            const bool wanted = c.value + 0.001f >= p.pos;
            coloured += wanted ? 1 : 0;
            // Pixels under the dot's square are skipped, because the dot is drawn over the track
            // there.
            if (! c.dot.contains (p.x, p.y))
            {
                EXPECT_EQ (rig.at (p.x, p.y).getARGB(), wanted ? 0xffff9900u : 0xff8a8a8au) << p.x << "," << p.y << " pos " << p.pos;
            }
        }
        if (c.coloured >= 0)
        {
            EXPECT_EQ (coloured, c.coloured);
        }
    }
}

TEST (PanelRender, DotSitsAtItsCornerForTheValue)
{
    struct Case { int knob; const char* id; float value; int x, y; };
    // Offsets repeat every 100 columns: MIX at 0 sits at (132,176), so VOLUME at 0 sits at
    // (432,176); MIX at 1 sits at (165,176), so SPEED at +12 (normalised 1) sits at (365,176).
    const Case cases[] {
        { 0, "mix", 0.0f, 132, 176 },  { 0, "mix", 1.0f, 165, 176 },    { 0, "mix", 0.5f, 149, 110 },
        { 3, "volume", 0.0f, 432, 176 }, { 2, "speed", 12.0f, 365, 176 }, { 1, "clock", 0.5f, 249, 110 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + std::to_string (c.value));
        PanelRig rig;
        rig.set (c.id, c.value);
        rig.tick();

        const auto sprite = dotSprite (c.knob);
        for (int sy = 0; sy < 15; ++sy)
            for (int sx = 0; sx < 15; ++sx)
                if (sprite.getPixelAt (sx, sy).getAlpha() != 0)
                {
                    // Only the sprite's opaque pixels are compared; what shows through its
                    // transparent corners is not checked here.
                    ASSERT_EQ (rig.at (c.x + sx, c.y + sy), sprite.getPixelAt (sx, sy)) << "sprite pixel " << sx << "," << sy;
                }
    }
}

TEST (PanelRender, ReadoutTexts)
{
    struct Case { int knob; std::function<void (PanelRig&)> setUp; const char* text; };
    auto knob = [] (const char* id, float v) { return [=] (PanelRig& r) { r.set (id, v); }; };
    auto synced = [] (float clock, int div)
    {
        // Turns SYNC on, stores the CLOCK value, and writes the division index straight into the
        // processor field.
        return [=] (PanelRig& r) { r.set ("sync", 1.0f); r.storeRaw ("clock", clock); r.proc.syncDivisionIndex = div; };
    };

    // With division -1 the CLOCK value picks the division shown, as 0 gives 1/2 and 1 gives 1/32.
    // A division of 3 overrides CLOCK 0.9 and shows 1/8. With SYNC off the division is ignored, so
    // CLOCK's default still shows 5.6K. VOLUME below 0.02 shows OFF.
    const Case cases[] {
        { 0, knob ("mix", 0.0f), "0%" },       { 0, knob ("mix", 0.5f), "50%" },     { 0, knob ("mix", 1.0f), "100%" },
        { 1, knob ("clock", 0.0f), "3.2K" },   { 1, knob ("clock", 0.5f), "5.6K" },  { 1, knob ("clock", 0.673f), "9.9K" },
        { 1, knob ("clock", 0.674f), "10K" },  { 1, knob ("clock", 1.0f), "18K" },
        { 1, synced (0.0f, -1), "1/2" },       { 1, synced (0.0625f, -1), "1/4." },  { 1, synced (0.5f, -1), "1/8" },
        { 1, synced (1.0f, -1), "1/32" },      { 1, synced (0.9f, 3), "1/8." },
        { 1, [] (PanelRig& r) { r.proc.syncDivisionIndex = 3; }, "5.6K" },
        { 2, knob ("speed", -12.0f), "-12" },  { 2, knob ("speed", 0.0f), "0" },     { 2, knob ("speed", 12.0f), "+12" },
        { 3, knob ("volume", 0.019f), "OFF" }, { 3, knob ("volume", 0.02f), "-39" }, { 3, knob ("volume", 0.87f), "0" },
        { 3, knob ("volume", 1.0f), "+6" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("knob ") + std::to_string (c.knob) + " showing " + c.text);
        PanelRig rig;
        c.setUp (rig);
        rig.tick();
        const auto band = rig.panel->getCanvas().getClippedImage (readoutArea (c.knob));
        EXPECT_EQ (describeDifference (band, expectedReadout (c.knob, c.text)), "");
    }
}

TEST (PanelRender, RepeatsLightsExactlyTheFirstCells)
{
    for (int repeats : { 1, 4, 10 })
    {
        PanelRig rig;
        rig.set ("repeats", (float) repeats);
        rig.tick();
        for (int n = 0; n < 10; ++n)
        {
            // Cell n is lit exactly when n < REPEATS; for example REPEATS 4 lights cells 0..3 and
            // leaves 4..9 grey.
            const auto want = juce::Colour (n < repeats ? 0xffffcc99 : 0xff646464);
            // Cell n covers columns 210 + 11n to 215 + 11n and rows 247..273; the lambda ignores
            // the background, because the cell is painted solid.
            EXPECT_EQ (compareArea (rig.panel->getCanvas(), { 210 + 11 * n, 247, 6, 27 }, [=] (juce::Colour) { return want; }), "")
                << "REPEATS " << repeats << ", cell " << n;
        }
    }
}

TEST (PanelRender, SyncOffAndBypassOnDarkenTheirButtons)
{
    // The two buttons share columns 430..432; syncOnly is 352..429 and bypassOnly is 433..510.
    const juce::Rectangle<int> syncRect (352, 246, 81, 29), bypassRect (430, 246, 81, 29);
    const juce::Rectangle<int> syncOnly = syncRect.withWidth (78), bypassOnly = bypassRect.withTrimmedLeft (3);
    const juce::Rectangle<int> overlap (430, 246, 3, 29);

    struct Case { bool sync, bypass; };
    for (const auto& c : { Case { false, false }, Case { true, false }, Case { true, true }, Case { false, true } })
    {
        SCOPED_TRACE (std::string ("SYNC ") + (c.sync ? "on" : "off") + ", BYPASS " + (c.bypass ? "on" : "off"));
        PanelRig rig;
        rig.set ("sync", c.sync ? 1.0f : 0.0f);
        rig.set ("bypass", c.bypass ? 1.0f : 0.0f);
        rig.tick();
        const auto& canvas = rig.panel->getCanvas();

        // The two senses are opposite: SYNC is darkened when it is off, and BYPASS is darkened
        // when it is on.
        EXPECT_EQ (compareArea (canvas, syncOnly, c.sync ? unchanged : darkened), "");
        EXPECT_EQ (compareArea (canvas, bypassOnly, c.bypass ? darkened : unchanged), "");
        // The shared three columns are black in every state.
        EXPECT_EQ (compareArea (canvas, overlap, [] (juce::Colour) { return juce::Colours::black; }), "");

        // The faces: salmon to 442222, orange to 553300; black lettering stays black.
        EXPECT_EQ (rig.at (392, 249).getARGB(), c.sync ? 0xffcc6666u : 0xff442222u);
        EXPECT_EQ (rig.at (470, 249).getARGB(), c.bypass ? 0xff553300u : 0xffff9900u);
    }
}

TEST (PanelRender, LeavesEverythingElseAsTheBackground)
{
    PanelRig rig;
    rig.set ("mix", 0.8f);
    rig.set ("repeats", 6.0f);
    rig.set ("bypass", 1.0f);
    rig.tick();

    const auto base = baseImage();
    // The composed regions are the four 93 by 93 knob boxes, the REPEATS band and the button
    // strip; everything outside them must equal the background pixel for pixel.
    auto composed = [] (int x, int y)
    {
        for (int i = 0; i < 4; ++i)
            if (x >= 109 + 100 * i && x <= 201 + 100 * i && y >= 105 && y <= 197)
                return true;
        return (y >= 247 && y <= 273 && x >= 210 && x <= 314) || (y >= 246 && y <= 274 && x >= 352 && x <= 510);
    };

    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 528; ++x)
            if (! composed (x, y))
            {
                ASSERT_EQ (rig.at (x, y), base.getPixelAt (x, y)) << x << "," << y << " in " << regionName (x, y);
            }
}

//==============================================================================
TEST (PanelPoll, RebuildsOnlyWhenSomethingShownChanged)
{
    PanelRig rig;
    // The first tick always rebuilds, because nothing has been composed yet; a second tick with no
    // change must not rebuild.
    ASSERT_TRUE (rig.tickRebuilds());
    EXPECT_FALSE (rig.tickRebuilds());

    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "SYNC", [&] { rig.set ("sync", 1.0f); } },
        { "BYPASS", [&] { rig.set ("bypass", 1.0f); } },
        { "REPEATS", [&] { rig.set ("repeats", 3.0f); } },
        { "division", [&] { rig.proc.syncDivisionIndex = 5; } },
        { "MIX by 0.001", [&] { rig.set ("mix", 0.501f); } },
    };

    for (const auto& [what, change] : changes)
    {
        change();
        // Each change rebuilds once, and then the next tick finds nothing new.
        EXPECT_TRUE (rig.tickRebuilds()) << what;
        EXPECT_FALSE (rig.tickRebuilds()) << what << ", second tick";
    }
}

TEST (PanelPoll, ACreepingKnobIsRedrawnOnceItHasMovedMoreThanTheThreshold)
{
    PanelRig rig;
    // Stores the start value and draws it, so the creep below is measured from 0.5.
    rig.storeRaw ("volume", 0.5f);
    rig.tick();

    std::vector<bool> rebuilt;
    for (int k = 1; k <= 6; ++k)
    {
        rig.storeRaw ("volume", 0.5f + 0.0004f * (float) k);
        rebuilt.push_back (rig.tickRebuilds());
    }
    // A step of 0.0004 is not enough, but 0.0008 is. The comparison is made against the last drawn
    // value, so after redrawing at 0.5008 the next redraw comes at 0.5016, which is every second
    // step.
    EXPECT_EQ (rebuilt, (std::vector<bool> { false, true, false, true, false, true }));
}

TEST (PanelPoll, FollowsAScaleRestoredWhileThePanelIsOpen)
{
    PanelRig rig;
    rig.tick();

    QuorinProcessor other;
    other.setUiScale (3);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    // Restoring another processor's state while the panel is open brings scale 3 with it.
    rig.proc.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (rig.proc.getUiScale(), 3);

    // The next poll picks up the new scale and resizes to 1584 by 864.
    rig.tick();
    EXPECT_EQ (rig.panel->getWidth(), 1584);
    EXPECT_EQ (rig.panel->getHeight(), 864);

    // The regions now match what is drawn: BYPASS at its scaled place.
    rig.clickPanel (470, 260);
    EXPECT_EQ (rig.raw ("bypass"), 1.0f);

    // A nonsensical scale written straight into the field is kept within 1..4.
    rig.proc.setUiScale (0);
    // A scale of 0 is treated as 1, which brings the panel back to 528 wide.
    rig.tick();
    EXPECT_EQ (rig.panel->getWidth(), 528);
}

//==============================================================================
TEST (PanelPaint, EveryPanelPixelBecomesASquareOfTheScale)
{
    for (int scale : { 1, 2, 3 })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        PanelRig rig (scale);
        rig.set ("mix", 0.3f);
        rig.tick();

        // Paints the component into an image at its current size.
        const auto shown = rig.render();
        ASSERT_EQ (shown.getWidth(), 528 * scale);
        ASSERT_EQ (shown.getHeight(), 288 * scale);

        const auto& canvas = rig.panel->getCanvas();
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                ASSERT_EQ (shown.getPixelAt (x, y), canvas.getPixelAt (x / scale, y / scale)) << "screen " << x << "," << y;
    }
}

//==============================================================================
// Whole-panel snapshots. To regenerate after an intended change:
//   QUORIN_UPDATE_GOLDEN=1 build/tests/quorin_tests --gtest_filter='PanelGolden.*'
// then look at the images in tests/golden/ before committing them.
TEST (PanelGolden, WholePanelInChosenStates)
{
    struct Case { const char* name; std::function<void (PanelRig&)> setUp; };
    const Case cases[] {
        { "panel_default", [] (PanelRig&) {} },
        { "panel_synced_bypassed", [] (PanelRig& r)
          {
              r.set ("mix", 1.0f); r.set ("clock", 0.25f); r.set ("speed", -7.0f); r.set ("volume", 0.01f);
              r.set ("repeats", 7.0f); r.set ("sync", 1.0f); r.set ("bypass", 1.0f);
          } },
        { "panel_extremes", [] (PanelRig& r)
          {
              r.set ("mix", 0.0f); r.set ("clock", 1.0f); r.set ("speed", 12.0f); r.set ("volume", 1.0f);
              r.set ("repeats", 10.0f); r.set ("sync", 1.0f); r.proc.syncDivisionIndex = 3;
          } },
    };

    for (const auto& c : cases)
    {
        PanelRig rig;
        // Each state is set on a fresh rig and composed by one tick before comparing with its
        // snapshot.
        c.setUp (rig);
        rig.tick();
        EXPECT_EQ (compareWithGolden (rig.panel->getCanvas(), c.name), "");
    }
}

// The canvas alone, given the same states as plain values, draws the same
// snapshots: nothing it shows comes from anywhere but its state.
TEST (PanelGolden, TheCanvasAloneDrawsTheSameFromAState)
{
    quorin::PanelState synced;
    // Knob values are normalised: SPEED -7 becomes (-7 + 12) / 24 = 5/24, and VOLUME 0.01 is kept
    // as it is.
    synced.knobs = { 1.0f, 0.25f, 5.0f / 24.0f, 0.01f };
    synced.repeats = 7;
    synced.sync = true;
    synced.bypass = true;

    quorin::PanelState extremes;
    extremes.knobs = { 0.0f, 1.0f, 1.0f, 1.0f };
    extremes.repeats = 10;
    extremes.sync = true;
    extremes.division = 3;

    quorin::PanelState defaults;
    // Only the knobs are given here; the remaining fields keep the state's own defaults, and the
    // default snapshot must still match.
    defaults.knobs = { 0.5f, 0.5f, 0.5f, 0.87f };

    const std::pair<const char*, quorin::PanelState> cases[] {
        { "panel_default", defaults }, { "panel_synced_bypassed", synced }, { "panel_extremes", extremes },
    };

    // One canvas is reused for all three states, so each compose must fully replace what the one
    // before it drew.
    quorin::PanelCanvas canvas;
    for (const auto& [name, state] : cases)
    {
        canvas.compose (state);
        EXPECT_EQ (compareWithGolden (canvas.image(), name), "");
    }
}
