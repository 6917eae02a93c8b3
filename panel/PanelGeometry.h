#pragma once

// Where everything on the panel lies and which colours it uses. Coordinates
// are panel pixels of the 528 x 288 background, x to the right and y
// downwards; angles are degrees counter-clockwise from +x with y up. The
// editor, the art generator (which builds without JUCE) and the tests all
// read these, so a change here moves the picture and the hit regions alike.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorin
{
// A rectangle of whole pixels: columns x to x + w - 1, rows y to y + h - 1.
struct PanelRect
{
    int x, y, w, h;

    constexpr int right() const noexcept { return x + w; }    // first column past it
    constexpr int bottom() const noexcept { return y + h; }   // first row past it
    constexpr bool contains (int px, int py) const noexcept { return px >= x && px < right() && py >= y && py < bottom(); }
    constexpr PanelRect translated (int dx, int dy) const noexcept { return { x + dx, y + dy, w, h }; }

    // The rectangle from one inclusive corner to the other.
    static constexpr PanelRect inclusive (int x0, int y0, int x1, int y1) noexcept { return { x0, y0, x1 - x0 + 1, y1 - y0 + 1 }; }
};

constexpr int kPanelWidth = 528;
constexpr int kPanelHeight = 288;

//==============================================================================
// Colours, 0xAARRGGBB.
constexpr std::uint32_t kBlack     = 0xff000000;
constexpr std::uint32_t kOrange    = 0xffff9900;
constexpr std::uint32_t kPeach     = 0xffffcc99;
constexpr std::uint32_t kSalmon    = 0xffcc6666;
constexpr std::uint32_t kLilac     = 0xffcc99cc;
constexpr std::uint32_t kTrackGrey = 0xff8a8a8a;
constexpr std::uint32_t kDarkGrey  = 0xff646464;

//==============================================================================
// Knobs, by index: 0 MIX, 1 CLOCK, 2 SPEED, 3 VOLUME.
enum KnobIndex : int { kMixKnob = 0, kClockKnob = 1, kSpeedKnob = 2, kVolumeKnob = 3 };
constexpr int kNumKnobs = 4;
constexpr std::array<std::uint32_t, kNumKnobs> kKnobColours { kOrange, kPeach, kSalmon, kLilac };
constexpr std::array<float, kNumKnobs> kKnobCX { 155.5f, 255.5f, 355.5f, 455.5f };
constexpr float kKnobCY = 151.0f;

// Value 0 lies at kStartDeg (lower left); the arc runs clockwise over the top
// through kSweepDeg to value 1 (lower right), leaving a gap at the bottom.
constexpr float kStartDeg = 241.4f;
constexpr float kSweepDeg = 302.8f;
constexpr double kPi = 3.14159265358979;

// The dot travels on this radius; its row is one below the knob centre.
constexpr float kDotR = 34.82f;
constexpr double kDotCentreY = 152.0;

// The grey track: an arc about 12.5 pixels thick around this mid radius, with
// round ends of the same half width.
constexpr double kTrackMidRadius = 34.8;
constexpr double kTrackHalfWidth = 6.2;

// Track pixels are found by scanning the knob box for grey within this much
// of kTrackGreyLevel in each channel, in this ring around the centre.
constexpr int kTrackGreyLevel = 138;
constexpr int kTrackGreyTolerance = 14;
constexpr float kTrackMinDistance = 26.0f;
constexpr float kTrackMaxDistance = 44.0f;

// Knob boxes: 93 x 93 around each centre column, the same rows for all. They
// are both the track scan area and the knob's hit region.
constexpr int kKnobBoxHalf = 46;
constexpr int kKnobBoxTop = 105;
constexpr int kKnobBoxBottom = 197;

constexpr PanelRect knobBox (int knob) noexcept
{
    const int cx = (int) kKnobCX[(std::size_t) knob];
    return PanelRect::inclusive (cx - kKnobBoxHalf, kKnobBoxTop, cx + kKnobBoxHalf, kKnobBoxBottom);
}

// Each knob's value text is drawn centred on its column, from this row down.
constexpr int kReadoutTop = 148;

// The knob names under the knobs.
constexpr int kKnobLabelTop = 206;

//==============================================================================
// Dot sprites: 15 x 15 squares cut from dots.png at these corners, one knob
// apart; the sprite's corner lies kDotHalf left of and above the dot point.
constexpr int kDotSize = 15;
constexpr int kDotHalf = 7;
constexpr int kDotSourceX = 131;
constexpr int kDotSourceY = 186;
constexpr int kDotKnobPitch = 100;

// The disc inside each sprite square: its centre, relative to the square's
// corner, and its radius.
constexpr double kDotDiscCentre = 8.0;
constexpr double kDotDiscRadius = 6.0;

//==============================================================================
// REPEATS: ten cells, lit from the first up to the count.
constexpr int kNumSegments = 10;
constexpr PanelRect kFirstSegment { 210, 247, 6, 27 };
constexpr int kSegmentPitch = 11;
constexpr std::uint32_t kSegmentLit = kPeach;
constexpr std::uint32_t kSegmentUnlit = kDarkGrey;

// The band a press or the wheel counts in: one 11-column cell per count,
// around the segments.
constexpr PanelRect kRepeatsBand { 208, 245, 110, 31 };

constexpr PanelRect kMinusRect { 174, 247, 31, 27 };
constexpr PanelRect kPlusRect  { 320, 247, 31, 27 };

constexpr int kRepeatsLabelTop = 229;

//==============================================================================
// The SYNC and BYPASS rectangles overlap in three black columns, where a
// press counts for BYPASS; the lit faces lie inside them.
constexpr PanelRect kSyncRect   { 352, 246, 81, 29 };
constexpr PanelRect kBypassRect { 430, 246, 81, 29 };
constexpr PanelRect kSyncFace   = PanelRect::inclusive (356, 247, 428, 273);
constexpr PanelRect kBypassFace = PanelRect::inclusive (434, 247, 506, 273);

//==============================================================================
// The controls, in the order Tab visits them: the four knobs by their index,
// then REPEATS (its cells and the minus and plus buttons), SYNC and BYPASS.
enum ControlIndex : int { kRepeatsControl = 4, kSyncControl = 5, kBypassControl = 6 };
constexpr int kNumControls = 7;

// The box the focus ring marks around each control.
constexpr PanelRect kRepeatsFocusBox = PanelRect::inclusive (kMinusRect.x - 1, kRepeatsBand.y - 1,
                                                             kPlusRect.right(), kRepeatsBand.bottom());

constexpr PanelRect focusBox (int control) noexcept
{
    return control < kNumKnobs          ? knobBox (control)
           : control == kRepeatsControl ? kRepeatsFocusBox
           : control == kSyncControl    ? kSyncRect
                                        : kBypassRect;
}

constexpr std::uint32_t controlColour (int control) noexcept
{
    return control < kNumKnobs          ? kKnobColours[(std::size_t) control]
           : control == kRepeatsControl ? kSegmentLit
           : control == kSyncControl    ? kSalmon
                                        : kOrange;
}

// The focus ring: a corner mark of this many pixels along each side.
constexpr int kFocusCornerArm = 6;

// Tooltips: a block in the control's colour with black text, a black margin
// around it, kept this far inside the panel's edges. A knob's tooltip hangs
// below the knob over its name; the others' sit above the bottom row.
constexpr int kTooltipPadding = 3;
constexpr int kTooltipMargin = 1;
constexpr int kTooltipEdge = 2;
constexpr int kKnobTooltipTop = kKnobBoxBottom + 3;
constexpr int kBottomRowTooltipBottom = kRepeatsBand.y - 2;   // last row of the block
} // namespace quorin
