/*
 * Draws the QUORIN panel as a pixel-art image and turns mouse input into parameter changes.
 * Construction loads the background, font and dot images, cuts one dot sprite per knob, records
 * which background pixels form each knob's arc, and then starts a 30 Hz timer. Each tick compares
 * the raw parameter atomics, SYNC's division index and the scale with the values taken last time.
 * On any change, rebuild copies the background and draws arcs, readouts, dots, REPEATS segments
 * and darkened switches onto canvas. paint shows canvas through a cached, pixel-enlarged copy at
 * whole multiples, and resamples it otherwise. Mouse handlers divide by the scale and hit-test in
 * panel pixels.
 */
#include "Editor.h"

#include "BinaryData.h"
#include "PixelFont.h"
#include "PluginProcessor.h"
#include "ReverseEngine.h"

#include <cmath>
#include <cstring>

namespace
{
// These rectangles are in unscaled panel pixels. Mouse positions are divided by scale() before
// they are tested against them, and darken uses the SYNC and BYPASS ones as they are.
const juce::Rectangle<int> kSyncRect   { 352, 246, 81, 29 };
const juce::Rectangle<int> kBypassRect { 430, 246, 81, 29 };
const juce::Rectangle<int> kMinusRect  { 174, 247, 31, 27 };
const juce::Rectangle<int> kPlusRect   { 320, 247, 31, 27 };

// The REPEATS band: ten 11-column cells around the segments, one count each.
const juce::Rectangle<int> kRepeatsBand { 208, 245, 110, 31 };
constexpr int kRepeatsCellPitch = 11;
// setRepeats clamps every new count to this range, and drawRepeats always draws kMaxRepeats
// segments.
constexpr int kMinRepeats = 1;
constexpr int kMaxRepeats = 10;

// The lit segments and the ones past the current count.
const juce::Rectangle<int> kFirstSegment { 210, 247, 6, 27 };
// The lit colour applies to segments whose index is below the count; the unlit colour applies to
// the rest.
constexpr juce::uint32 kSegmentLit   = 0xffffcc99;
constexpr juce::uint32 kSegmentUnlit = 0xff646464;

// Knob boxes: 93 x 93 around each centre column, the same rows for all.
constexpr int kKnobBoxHalf = 46;
constexpr int kKnobBoxTop = 105;
// The bottom row is inclusive; knobBox adds one to the bottom to make it an exclusive edge.
constexpr int kKnobBoxBottom = 197;

// Track pixels are grey within this much of 138 in each channel and lie in
// this ring around the knob centre.
constexpr int kTrackGrey = 138;
// For example, a pixel of 150, 140, 126 passes, since it is off by 12, 2 and 12.
constexpr int kTrackGreyTolerance = 14;
constexpr float kTrackMinDistance = 26.0f;
constexpr float kTrackMaxDistance = 44.0f;

// Dot sprites: 15 x 15 squares cut from the dots image, 7 pixels either side
// of the dot point; only solid, not-quite-white pixels are kept.
constexpr int kDotSize = 15;
constexpr int kDotHalf = 7;
constexpr int kDotSourceX = 131;
constexpr int kDotSourceY = 186;
// Sprite s starts at x = 131 + 100 * s, so knob 1's square covers columns 231..245 and rows
// 186..200.
constexpr int kDotKnobPitch = 100;
constexpr int kSpriteAlphaAbove = 128;
constexpr int kSpriteMaxRgbSum = 719;
// Dots are placed around this row, while track angles are measured from kCY.
constexpr double kDotCentreY = 152.0;

constexpr int kReadoutTop = 148;
// Lets a lane pixel whose pos equals the value light despite float error; at value 1, pixels with
// pos up to 1.001 light.
constexpr float kArcSlack = 0.001f;
// lastVal only moves once a knob has drifted further than this from it, so slow changes add up
// until they cross the threshold.
constexpr float kPollThreshold = 0.0005f;
constexpr int kPollHz = 30;
constexpr double kPi = 3.14159265358979;

// A clock rate from here up is shown in whole kHz, below with one decimal.
constexpr double kWholeKiloHertzFrom = 9950.0;

// scale() clamps to 1..4, but the menu offers only 1..3, so a scale of 4 is kept yet never ticked.
constexpr int kMaxScale = 4;
constexpr int kMenuScales = 3;

// Drags cover the whole knob range in this many panel pixels.
constexpr float kDragPixels = 180.0f * 0.5f;

// These indices follow the order of kCX, ids, lanes and dotImg.
enum KnobIndex { kMix = 0, kClock = 1, kSpeed = 2, kVolume = 3 };

juce::Image loadImage (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

bool isTrackGrey (juce::Colour c) noexcept
{
    // Each channel must lie within the tolerance on its own; the test does not use an average.
    auto near = [] (juce::uint8 channel) { return std::abs ((int) channel - kTrackGrey) <= kTrackGreyTolerance; };
    return near (c.getRed()) && near (c.getGreen()) && near (c.getBlue());
}

juce::String signedInteger (long n)
{
    // For example, 3 gives "+3", 0 gives "0" and -12 gives "-12".
    return n > 0 ? "+" + juce::String (n) : juce::String (n);
}

float snapToSemitone (float normalised) noexcept
{
    // Splits 0..1 into 24 steps, one per semitone of -12..12. For example, 0.52 gives round(12.48)
    // / 24 = 0.5, which is 0 semitones.
    return std::round (24.0f * normalised) / 24.0f;
}

juce::Rectangle<int> knobBox (int knob) noexcept
{
    const int cx = (int) QuorinEditor::kCX[(size_t) knob];
    // For knob 0, cx = 155, so the box spans x 109..201 and y 105..197, which is 93 pixels each
    // way; the right and bottom edges are exclusive.
    return juce::Rectangle<int>::leftTopRightBottom (cx - kKnobBoxHalf, kKnobBoxTop, cx + kKnobBoxHalf + 1, kKnobBoxBottom + 1);
}
} // namespace

const std::array<const char*, 4> QuorinEditor::ids { QuorinProcessor::kMixId, QuorinProcessor::kClockId,
                                                     QuorinProcessor::kSpeedId, QuorinProcessor::kVolumeId };
// These are the double-click defaults, as normalised values handed to setKnobValue.
const std::array<float, 4> QuorinEditor::defs { 0.5f, 0.5f, 0.5f, 0.87f };

//==============================================================================
QuorinEditor::QuorinEditor (QuorinProcessor& p)
    : AudioProcessorEditor (p), proc (p)
{
    baseImg = loadImage (BinaryData::base_png, BinaryData::base_pngSize);
    fontImg = loadImage (BinaryData::d808_7px_png, BinaryData::d808_7px_pngSize);
    cutDotSprites (loadImage (BinaryData::dots_png, BinaryData::dots_pngSize));
    // findTrackPixels scans baseImg, so it must run after the background has loaded.
    findTrackPixels();
    canvas = baseImg.createCopy();

    for (size_t i = 0; i < ids.size(); ++i)
        knobRaw[i] = proc.parameterState.getRawParameterValue (ids[i]);
    bypassRaw  = proc.parameterState.getRawParameterValue (QuorinProcessor::kBypassId);
    syncRaw    = proc.parameterState.getRawParameterValue (QuorinProcessor::kSyncId);
    repeatsRaw = proc.parameterState.getRawParameterValue (QuorinProcessor::kRepeatsId);

    setSize (baseImg.getWidth() * scale(), baseImg.getHeight() * scale());
    // lastVal of -1, lastRepeats of -1 and lastDiv of -2 differ from any value the poll can read,
    // so the first tick always rebuilds.
    startTimerHz (kPollHz);
}

QuorinEditor::~QuorinEditor() = default;

void QuorinEditor::cutDotSprites (const juce::Image& dots)
{
    for (int s = 0; s < (int) dotImg.size(); ++s)
    {
        // The sprite starts fully transparent, so rejected pixels keep alpha 0 and drawKnob skips
        // them.
        juce::Image sprite (juce::Image::ARGB, kDotSize, kDotSize, true);

        for (int j = 0; j < kDotSize; ++j)
            for (int k = 0; k < kDotSize; ++k)
            {
                const auto c = dots.getPixelAt (kDotSourceX + kDotKnobPitch * s + k, kDotSourceY + j);
                const int rgbSum = c.getRed() + c.getGreen() + c.getBlue();

                // Kept pixels are made fully opaque, which gives the dot a hard edge instead of a
                // half-transparent one.
                if (c.getAlpha() > kSpriteAlphaAbove && rgbSum <= kSpriteMaxRgbSum)
                    sprite.setPixelAt (k, j, c.withAlpha ((juce::uint8) 255));
            }

        dotImg[(size_t) s] = sprite;
    }
}

void QuorinEditor::findTrackPixels()
{
    for (int i = 0; i < (int) lanes.size(); ++i)
    {
        const auto box = knobBox (i);
        const float cx = kCX[(size_t) i];

        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                if (! isTrackGrey (baseImg.getPixelAt (x, y)))
                    continue;

                // y is negated in atan2 below because screen y grows downward, so the angles run
                // counter-clockwise from the right as in maths.
                const float dx = (float) x - cx, dy = (float) y - kCY;
                const float d = std::sqrt (dx * dx + dy * dy);

                if (d < kTrackMinDistance || d > kTrackMaxDistance)
                    continue;

                // Cut the angle range at the bottom, where the arc is open.
                double degrees = (double) std::atan2 (-dy, dx) * 180.0 / kPi;
                // atan2 gives -180..180. The two shifts put the seam straight down: a pixel at
                // -80° becomes 280° and then -80°, while one at -100° becomes 260° and stays
                // there, so the arc runs continuously from 241.4° down to -61.4°.
                if (degrees < 0.0)    degrees += 360.0;
                if (degrees >= 270.0) degrees -= 360.0;

                // Maps 241.4° to 0 and -61.4° to 1. A pixel straight above the centre, at 90°,
                // gets (241.4 - 90) / 302.8 = 0.5.
                const auto pos = (float) (((double) kStartDeg - degrees) / (double) kSweepDeg);
                lanes[(size_t) i].add ({ (std::int16_t) x, (std::int16_t) y, pos });
            }
    }
}

//==============================================================================
float QuorinEditor::raw (const std::atomic<float>* value) const noexcept
{
    return value != nullptr ? value->load() : 0.0f;
}

void QuorinEditor::timerCallback()
{
    // A restored state can carry another scale while the panel is open; the
    // mouse handlers already divide by it, so the panel must take that size.
    if (getWidth() != baseImg.getWidth() * scale() || getHeight() != baseImg.getHeight() * scale())
        applyScale (scale());

    bool changed = false;
    // Generic so it serves both the bool and the int fields; it records the new value and flags
    // the change.
    auto take = [&changed] (auto& last, auto now)
    {
        if (last != now)
        {
            last = now;
            changed = true;
        }
    };

    take (lastBypass, QuorinProcessor::switchIsOn (raw (bypassRaw)));
    take (lastSync, QuorinProcessor::switchIsOn (raw (syncRaw)));
    // The cast truncates the float parameter to a whole count.
    take (lastRepeats, (int) raw (repeatsRaw));
    // The audio thread stores this after every block, so a new division shows even when no
    // parameter moved.
    take (lastDiv, proc.syncDivisionIndex.load());

    for (int i = 0; i < (int) lastVal.size(); ++i)
    {
        const float v = knobValue (i);

        if (std::abs (v - lastVal[(size_t) i]) > kPollThreshold)
        {
            lastVal[(size_t) i] = v;
            changed = true;
        }
    }

    if (changed)
    {
        rebuild();
        // Rebuilding and repainting only on change keeps idle ticks to the comparisons above.
        repaint();
    }
}

//==============================================================================
void QuorinEditor::rebuild()
{
    // A fresh copy each time stops earlier arcs, dots and darkening from piling up.
    canvas = baseImg.createCopy();

    // The live state, which may be newer than what the poll took over.
    const bool bypassOn = QuorinProcessor::switchIsOn (raw (bypassRaw));
    const bool syncOn = QuorinProcessor::switchIsOn (raw (syncRaw));
    const int repeats = (int) raw (repeatsRaw);
    const int div = proc.syncDivisionIndex.load();

    // Knobs are drawn from lastVal, the values the poll accepted, not from new reads.
    for (int i = 0; i < (int) lastVal.size(); ++i)
        drawKnob (i, syncOn, div);

    drawRepeats (repeats);

    // SYNC is darkened while off, and BYPASS while on.
    if (! syncOn)
        darken (kSyncRect);

    if (bypassOn)
        darken (kBypassRect);
}

void QuorinEditor::drawKnob (int knob, bool syncOn, int div)
{
    const float v = lastVal[(size_t) knob];
    const auto colour = juce::Colour (kCol[(size_t) knob]);

    {
        // The braces end the BitmapData before the canvas is drawn into by drawText and
        // setPixelAt.
        juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::writeOnly);

        for (const auto& p : lanes[(size_t) knob])
            if (v + kArcSlack >= p.pos)
                pixels.setPixelColour (p.x, p.y, colour);
    }

    quorinfont::drawText (canvas, fontImg, readoutText (knob, syncOn, div), kCX[(size_t) knob], kReadoutTop, colour);

    // This uses the same angle convention as findTrackPixels: v = 0 is 241.4° and v = 1 is -61.4°.
    const float degrees = kStartDeg - v * kSweepDeg;
    const double radians = (double) degrees * kPi / 180.0;
    const auto dotX = (int) std::lround ((double) kCX[(size_t) knob] + (double) kDotR * std::cos (radians)) - kDotHalf;
    // kDotHalf shifts the sprite so its centre lands on the dot point. At v = 0.5 the angle is
    // 90°, giving dotY = lround(152 - 34.82) - 7 = 110.
    const auto dotY = (int) std::lround (kDotCentreY - (double) kDotR * std::sin (radians)) - kDotHalf;
    const auto& sprite = dotImg[(size_t) knob];

    for (int sy = 0; sy < sprite.getHeight(); ++sy)
        for (int sx = 0; sx < sprite.getWidth(); ++sx)
        {
            const auto c = sprite.getPixelAt (sx, sy);
            if (c.getAlpha() != 0)
                canvas.setPixelAt (dotX + sx, dotY + sy, c);
        }
}

juce::String QuorinEditor::readoutText (int knob, bool syncOn, int div) const
{
    const float v = lastVal[(size_t) knob];

    switch (knob)
    {
        case kMix:
            return juce::String (std::lround (v * 100.0f)) + "%";

        case kClock:
        {
            if (syncOn)
            {
                const auto& labels = QuorinProcessor::kDivLabels;
                // While no division has been chosen (-1), the knob picks one: 8 * v spans 0..8, so
                // v = 0.5 gives index 4. jlimit keeps the index inside the labels.
                const int d = div >= 0 ? div : (int) std::lround (8.0 * (double) v);
                return labels[juce::jlimit (0, labels.size() - 1, d)];
            }

            // Window slots divided by buffer seconds gives a rate per second, which is shown in
            // kHz.
            const double rate = (double) quorin::ReverseEngine::kWindowSlots / quorin::ReverseEngine::bufferSeconds (v);

            // 9950 gives lround(9.95) = 10, shown as "10K", while 9949 shows as "9.9K", so no
            // value is shown as "10.0K".
            if (rate >= kWholeKiloHertzFrom)
                return juce::String (std::lround (rate / 1000.0)) + "K";

            return juce::String (rate / 1000.0, 1) + "K";
        }

        case kSpeed:
            // For example, v = 0.75 gives 18 - 12, shown as "+6".
            return signedInteger (std::lround (v * 24.0f) - 12);

        case kVolume:
            if (v < QuorinProcessor::kMuteBelowVolume)
                return "OFF";
            return signedInteger (std::lround (QuorinProcessor::volumeToDecibels (v)));

        default:
            return {};
    }
}

void QuorinEditor::drawRepeats (int repeats)
{
    for (int n = 0; n < kMaxRepeats; ++n)
        canvas.clear (kFirstSegment.translated (kRepeatsCellPitch * n, 0),
                      juce::Colour (repeats > n ? kSegmentLit : kSegmentUnlit));
}

void QuorinEditor::darken (juce::Rectangle<int> area)
{
    juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            // Integer division by three, so a channel of 150 becomes 50; alpha is forced opaque.
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (c.getRed() / 3), (juce::uint8) (c.getGreen() / 3),
                                                       (juce::uint8) (c.getBlue() / 3), (juce::uint8) 255));
        }
}

//==============================================================================
void QuorinEditor::paint (juce::Graphics& g)
{
    const int sx = getWidth() / juce::jmax (1, canvas.getWidth());
    const int sy = getHeight() / juce::jmax (1, canvas.getHeight());
    // Only an exact whole multiple takes the enlarged path, for example a 528 x 288 canvas in a
    // 1584 x 864 component gives sx = sy = 3.
    const bool wholeMultiple = sx == sy && sx >= 1 && canvas.getBounds() * sx == getLocalBounds();

    if (! wholeMultiple)
    {
        // Any other size is stretched by the renderer using low-quality resampling.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (canvas, 0, 0, getWidth(), getHeight(), 0, 0, canvas.getWidth(), canvas.getHeight(), false);
        return;
    }

    g.drawImageAt (enlargedCanvas (sx), 0, 0);
}

// The renderer's own nearest-neighbour scaling misplaces some columns at 3x
// and softens the last column, so the panel's pixels are enlarged here into
// exact squares, once per composed canvas and scale.
const juce::Image& QuorinEditor::enlargedCanvas (int factor)
{
    if (factor == 1)
        return canvas;

    // Image equality is true only when both refer to the same pixel data, and rebuild assigns a
    // new copy, so every rebuild misses the cache. The width check catches a change of factor.
    if (enlargedFrom == canvas && enlarged.getWidth() == canvas.getWidth() * factor)
        return enlarged;

    // The panel is opaque: without alpha, painting is a copy, not a blend.
    const auto opaque = canvas.convertedToFormat (juce::Image::RGB);
    enlarged = juce::Image (juce::Image::RGB, canvas.getWidth() * factor, canvas.getHeight() * factor, false);
    enlargedFrom = canvas;

    const juce::Image::BitmapData src (opaque, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (enlarged, juce::Image::BitmapData::writeOnly);
    const int rowBytes = dst.width * dst.pixelStride;

    for (int y = 0; y < src.height; ++y)
    {
        auto* firstRow = dst.getLinePointer (y * factor);

        for (int x = 0; x < src.width; ++x)
        {
            // opaque is in RGB format, so each of its pixels is a PixelRGB.
            const auto pixel = *reinterpret_cast<const juce::PixelRGB*> (src.getPixelPointer (x, y));

            // Writes each source pixel factor times across the first output row of the group.
            for (int k = 0; k < factor; ++k)
                *reinterpret_cast<juce::PixelRGB*> (firstRow + (x * factor + k) * dst.pixelStride) = pixel;
        }

        // Copies that row to the rows below it; with factor 3, source row 10 fills output rows 30,
        // 31 and 32.
        for (int k = 1; k < factor; ++k)
            std::memcpy (dst.getLinePointer (y * factor + k), firstRow, (size_t) rowBytes);
    }

    return enlarged;
}

//==============================================================================
int QuorinEditor::scale() const noexcept
{
    // Restored states are limited to 1..4 already; a stray value must not
    // divide by zero or size the window absurdly.
    return juce::jlimit (1, kMaxScale, proc.uiScale);
}

void QuorinEditor::applyScale (int newScale)
{
    // Uses the given scale for the size; the caller passes the clamped scale().
    setSize (baseImg.getWidth() * newScale, baseImg.getHeight() * newScale);
    repaint();
}

void QuorinEditor::showScaleMenu()
{
    // A menu window is placed on a screen; with none there is nowhere to show it.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    juce::PopupMenu menu;

    for (int id = 1; id <= kMenuScales; ++id)
        menu.addItem (id, juce::String (id) + "x size", true, id == proc.uiScale);

    // The result arrives later, so the SafePointer drops it if the editor has been deleted by
    // then.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeThis = juce::Component::SafePointer<QuorinEditor> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->scaleMenuChosen (result);
                        });
}

void QuorinEditor::scaleMenuChosen (int result)
{
    if (result <= 0)
        return;

    // Stored on the processor; scale() reads it back clamped, and the timer also follows it.
    proc.uiScale = result;
    applyScale (scale());
}

//==============================================================================
juce::RangedAudioParameter* QuorinEditor::parameter (const char* id) const
{
    return proc.parameterState.getParameter (id);
}

void QuorinEditor::toggle (const char* id)
{
    // A normalised value above 0.5 flips to 0, and anything else flips to 1.
    if (auto* p = parameter (id))
        p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.0f : 1.0f);
}

void QuorinEditor::setRepeats (int count)
{
    auto* p = parameter (QuorinProcessor::kRepeatsId);
    if (p == nullptr)
        return;

    // Wrapping the single change in a gesture gives the host one edit. The clamp means minus at 1
    // asks for 0 but still sets 1.
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 ((float) juce::jlimit (kMinRepeats, kMaxRepeats, count)));
    p->endChangeGesture();
}

int QuorinEditor::panelKnobAt (int px, int py) const noexcept
{
    // Returns the first box that contains the point. Centres are 100 pixels apart and boxes are 93
    // wide, so no two boxes overlap.
    for (int i = 0; i < (int) kCX.size(); ++i)
        if (knobBox (i).contains (px, py))
            return i;

    return -1;
}

int QuorinEditor::knobAt (juce::Point<int> p) const
{
    return panelKnobAt (p.x / scale(), p.y / scale());
}

float QuorinEditor::knobValue (int knob) const
{
    const float value = raw (knobRaw[(size_t) knob]);
    // SPEED's raw -12..12 maps onto 0..1: for example, +6 gives 0.75.
    return knob == kSpeed ? (value + 12.0f) / 24.0f : value;
}

void QuorinEditor::setKnobValue (int knob, float value)
{
    auto* p = parameter (ids[(size_t) knob]);
    if (p == nullptr)
        return;

    value = juce::jlimit (0.0f, 1.0f, value);
    // The result is passed to the host as a normalised parameter value.
    p->setValueNotifyingHost (knob == kSpeed ? snapToSemitone (value) : value);
}

//==============================================================================
void QuorinEditor::mouseDown (const juce::MouseEvent& e)
{
    // A right click opens the scale menu and starts nothing else.
    if (e.mods.isRightButtonDown())
    {
        showScaleMenu();
        return;
    }

    const auto pos = e.getPosition();
    // Integer division maps each scale x scale block of component pixels onto one panel pixel.
    const int px = pos.x / scale(), py = pos.y / scale();

    // BYPASS is tested before SYNC, so it takes the columns 430..432 that both rectangles cover.
    if (kBypassRect.contains (px, py)) { toggle (QuorinProcessor::kBypassId); return; }
    if (kSyncRect.contains (px, py))   { toggle (QuorinProcessor::kSyncId); return; }

    const int repeats = (int) raw (repeatsRaw);

    if (kMinusRect.contains (px, py))   { setRepeats (repeats - 1); return; }
    if (kPlusRect.contains (px, py))    { setRepeats (repeats + 1); return; }
    // A click at px 230 picks (230 - 208) / 11 + 1 = 3 repeats.
    if (kRepeatsBand.contains (px, py)) { setRepeats ((px - kRepeatsBand.getX()) / kRepeatsCellPitch + 1); return; }

    dragKnob = panelKnobAt (px, py);

    if (dragKnob < 0)
        return;

    // This gesture stays open until mouseUp ends it.
    if (auto* p = parameter (ids[(size_t) dragKnob]))
        p->beginChangeGesture();

    dragStartVal = knobValue (dragKnob);
    // The start y is kept in component pixels; mouseDrag scales the distance itself.
    dragStartY = pos.y;
}

void QuorinEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (dragKnob < 0)
        return;

    // Moving up by scale * 90 component pixels covers the whole range; at 2x, 45 pixels up adds 45
    // / 180 = 0.25.
    const float moved = (float) (dragStartY - e.getPosition().y) / ((float) scale() * kDragPixels);
    // The value is always taken from the drag's start, so errors never add up, and setKnobValue
    // clamps the result.
    setKnobValue (dragKnob, moved + dragStartVal);
}

void QuorinEditor::mouseUp (const juce::MouseEvent&)
{
    if (dragKnob < 0)
        return;

    if (auto* p = parameter (ids[(size_t) dragKnob]))
        p->endChangeGesture();

    // Resetting to -1 stops later drags from moving a knob until the next press on one.
    dragKnob = -1;
}

void QuorinEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int knob = knobAt (e.getPosition());

    // The default is set directly, with no change gesture around it.
    if (knob >= 0)
        setKnobValue (knob, defs[(size_t) knob]);
}
