/*
 * Builds the panel's picture. The constructor decodes the embedded background, font and dot
 * images, cuts one dot sprite per knob, and records each grey track pixel with its position along
 * the knob's arc. compose starts from a fresh copy of the background and draws in a fixed order:
 * each knob's arc, readout and dot, then the REPEATS cells, the dimming of SYNC (when off) and
 * BYPASS (when on), and last the focus ring and tooltip. Later layers cover earlier ones. enlarged
 * turns the composed canvas into whole-pixel squares and keeps that result while the canvas image
 * and factor stay the same.
 */
#include "PanelCanvas.h"

#include "BinaryData.h"
#include "PixelFont.h"
#include "Readouts.h"

#include <cmath>
#include <cstring>

namespace quorin
{
namespace
{
// Only solid, not-quite-white pixels of the dots image belong to a sprite.
constexpr int kSpriteAlphaAbove = 128;
// A channel sum of 719 or less drops pure white (765) and pixels close to it; 255,255,209 sums to
// 719 and is kept.
constexpr int kSpriteMaxRgbSum = 719;

// A track pixel is coloured when its position is within the value plus this.
constexpr float kArcSlack = 0.001f;

// JUCE returns an invalid image when the data does not decode.
juce::Image loadImage (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// With level 138 and tolerance 14, a pixel counts when every channel lies in 124..152; kTrackGrey
// (138 in each channel) passes.
bool isTrackGrey (juce::Colour c) noexcept
{
    auto near = [] (juce::uint8 channel) { return std::abs ((int) channel - kTrackGreyLevel) <= kTrackGreyTolerance; };
    return near (c.getRed()) && near (c.getGreen()) && near (c.getBlue());
}
} // namespace

// findTrackPixels reads baseImg, so the background must be decoded before it runs.
PanelCanvas::PanelCanvas()
{
    baseImg = loadImage (BinaryData::base_png, BinaryData::base_pngSize);
    fontImg = loadImage (BinaryData::d808_7px_png, BinaryData::d808_7px_pngSize);
    cutDotSprites (loadImage (BinaryData::dots_png, BinaryData::dots_pngSize));
    findTrackPixels();
    canvas = baseImg.createCopy();
}

void PanelCanvas::cutDotSprites (const juce::Image& dots)
{
    // Sprite s is read from column kDotSourceX + 100 * s, so knob 2's square starts at column 331,
    // row 186.
    for (int s = 0; s < (int) dotImg.size(); ++s)
    {
        // The sprite starts cleared, so the pixels that are not kept stay transparent and drawDot
        // skips them.
        juce::Image sprite (juce::Image::ARGB, kDotSize, kDotSize, true);

        for (int j = 0; j < kDotSize; ++j)
            for (int k = 0; k < kDotSize; ++k)
            {
                const auto c = dots.getPixelAt (kDotSourceX + kDotKnobPitch * s + k, kDotSourceY + j);
                const int rgbSum = c.getRed() + c.getGreen() + c.getBlue();

                // Kept pixels are made fully opaque so they replace the canvas pixel instead of
                // blending with it.
                if (c.getAlpha() > kSpriteAlphaAbove && rgbSum <= kSpriteMaxRgbSum)
                    sprite.setPixelAt (k, j, c.withAlpha ((juce::uint8) 255));
            }

        dotImg[(size_t) s] = sprite;
    }
}

void PanelCanvas::findTrackPixels()
{
    for (int i = 0; i < (int) lanes.size(); ++i)
    {
        const auto box = knobBox (i);
        const float cx = kKnobCX[(size_t) i];

        for (int y = box.y; y < box.bottom(); ++y)
            for (int x = box.x; x < box.right(); ++x)
            {
                if (! isTrackGrey (baseImg.getPixelAt (x, y)))
                    continue;

                const float dx = (float) x - cx, dy = (float) y - kKnobCY;
                const float d = std::sqrt (dx * dx + dy * dy);

                // The ring from 26 to 44 pixels holds the track, which is about 12.5 pixels thick
                // around radius 34.8; grey elsewhere in the box is ignored.
                if (d < kTrackMinDistance || d > kTrackMaxDistance)
                    continue;

                // Cut the angle range at the bottom, where the arc is open.
                double degrees = (double) std::atan2 (-dy, dx) * 180.0 / kPi;
                if (degrees < 0.0)    degrees += 360.0;
                // atan2 yields -180..180; the two steps map it to [-90, 270). The cut at straight
                // down falls in the arc's gap, so each side of the gap gets a continuous angle.
                if (degrees >= 270.0) degrees -= 360.0;

                // The top of the knob (90 degrees) gives (241.4 - 90) / 302.8 = 0.5. Round-end
                // pixels beyond the sweep give pos a little below 0 or above 1.
                const auto pos = (float) (((double) kStartDeg - degrees) / (double) kSweepDeg);
                lanes[(size_t) i].add ({ (std::int16_t) x, (std::int16_t) y, pos });
            }
    }
}

//==============================================================================
void PanelCanvas::compose (const PanelState& state)
{
    // Reassigning the canvas to a new image also makes enlarged's cached source differ from it,
    // which forces a fresh enlargement.
    canvas = baseImg.createCopy();

    for (int i = 0; i < kNumKnobs; ++i)
        drawKnob (i, state);

    drawRepeats (state.repeats);

    if (! state.sync)
        darken (kSyncRect);

    if (state.bypass)
        darken (kBypassRect);

    if (state.focus >= 0 && state.focus < kNumControls)
        drawFocusRing (state.focus);

    if (state.tooltipControl >= 0 && state.tooltipControl < kNumControls && state.tooltip.isNotEmpty())
        drawTooltip (state.tooltipControl, state.tooltip);
}

// The readout and the dot cover the arc where they meet.
void PanelCanvas::drawKnob (int knob, const PanelState& state)
{
    const float v = state.knobs[(size_t) knob];

    drawArc (knob, v);
    quorinfont::drawText (canvas, fontImg, readoutText (knob, v, state.sync, state.division),
                          kKnobCX[(size_t) knob], kReadoutTop, juce::Colour (kKnobColours[(size_t) knob]));
    drawDot (knob, v);
}

void PanelCanvas::drawArc (int knob, float value)
{
    const auto colour = juce::Colour (kKnobColours[(size_t) knob]);
    juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::writeOnly);

    // At value 0 only pixels with pos up to 0.001 light, which is the start's round end and
    // nothing past it.
    for (const auto& p : lanes[(size_t) knob])
        if (value + kArcSlack >= p.pos)
            pixels.setPixelColour (p.x, p.y, colour);
}

void PanelCanvas::drawDot (int knob, float value)
{
    // Value 0.5 gives 90 degrees. For knob 0 the sprite corner is then lround(155.5) - 7 = 149 and
    // lround(152 - 34.82) - 7 = 110.
    const float degrees = kStartDeg - value * kSweepDeg;
    const double radians = (double) degrees * kPi / 180.0;
    const auto dotX = (int) std::lround ((double) kKnobCX[(size_t) knob] + (double) kDotR * std::cos (radians)) - kDotHalf;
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

void PanelCanvas::drawRepeats (int repeats)
{
    for (int n = 0; n < kNumSegments; ++n)
    {
        const auto cell = kFirstSegment.translated (kSegmentPitch * n, 0);
        // Cell n starts at column 210 + 11n and lights while repeats > n, so 3 lights cells 0 to 2
        // and 0 lights none.
        canvas.clear ({ cell.x, cell.y, cell.w, cell.h }, juce::Colour (repeats > n ? kSegmentLit : kSegmentUnlit));
    }
}

void PanelCanvas::darken (PanelRect area)
{
    juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::readWrite);

    for (int y = area.y; y < area.bottom(); ++y)
        for (int x = area.x; x < area.right(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            // Each channel is divided by three with integer division (255 becomes 85), and alpha
            // is forced opaque.
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (c.getRed() / 3), (juce::uint8) (c.getGreen() / 3),
                                                       (juce::uint8) (c.getBlue() / 3), (juce::uint8) 255));
        }
}

// A mark at each corner of the control's box, so the ring covers nothing of
// the control itself.
void PanelCanvas::drawFocusRing (int control)
{
    const auto box = focusBox (control);
    const auto colour = juce::Colour (controlColour (control));
    // right and bottom are the box's last columns and rows, not the first ones past it.
    const int left = box.x, top = box.y, right = box.right() - 1, bottom = box.bottom() - 1;

    for (int k = 0; k < kFocusCornerArm; ++k)
    {
        for (int y : { top, bottom })
        {
            canvas.setPixelAt (left + k, y, colour);
            canvas.setPixelAt (right - k, y, colour);
        }

        for (int x : { left, right })
        {
            canvas.setPixelAt (x, top + k, colour);
            canvas.setPixelAt (x, bottom - k, colour);
        }
    }
}

PanelRect PanelCanvas::tooltipBlock (int control, const juce::String& text)
{
    const int width = quorinfont::labelWidth (text) + 2 * kTooltipPadding;
    const int height = quorinfont::kGlyphRows + 2 * kTooltipPadding;
    const auto box = focusBox (control);
    const double centre = control < kNumKnobs ? (double) kKnobCX[(size_t) control] : box.x + box.w / 2.0;
    // Knob tooltips start at row 200. The others end at row 243, so a 13-row block starts at 231.
    const int top = control < kNumKnobs ? kKnobTooltipTop : kBottomRowTooltipBottom - height + 1;

    const int inset = kTooltipEdge + kTooltipMargin;
    // The block is kept 3 pixels inside each side. A 30-pixel label (36 wide with padding) under
    // knob 0 centres at lround(137.5) = 138.
    const int left = juce::jlimit (inset, kPanelWidth - inset - width, (int) std::lround (centre - width / 2.0));
    return { left, top, width, height };
}

void PanelCanvas::drawTooltip (int control, const juce::String& text)
{
    const auto block = tooltipBlock (control, text);
    const juce::Rectangle<int> area (block.x, block.y, block.w, block.h);

    // The black rectangle is one pixel larger on each side, and the coloured block painted over it
    // leaves a black border.
    canvas.clear (area.expanded (kTooltipMargin), juce::Colour (kBlack));
    canvas.clear (area, juce::Colour (controlColour (control)));
    quorinfont::drawLabel (canvas, fontImg, text, block.x + kTooltipPadding, block.y + kTooltipPadding, juce::Colour (kBlack));
}

//==============================================================================
// The renderer's own nearest-neighbour scaling misplaces some columns at 3x
// and softens the last column, so the panel's pixels are enlarged here into
// exact squares.
const juce::Image& PanelCanvas::enlarged (int factor)
{
    // At factor 1 the canvas itself is returned, and the cache is left untouched.
    if (factor == 1)
        return canvas;

    // juce::Image equality compares the shared pixel data, so this holds only until compose
    // replaces the canvas.
    if (enlargedFrom == canvas && enlargedImg.getWidth() == canvas.getWidth() * factor)
        return enlargedImg;

    // The panel is opaque: without alpha, painting is a copy, not a blend.
    const auto opaque = canvas.convertedToFormat (juce::Image::RGB);
    enlargedImg = juce::Image (juce::Image::RGB, canvas.getWidth() * factor, canvas.getHeight() * factor, false);
    enlargedFrom = canvas;

    const juce::Image::BitmapData src (opaque, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (enlargedImg, juce::Image::BitmapData::writeOnly);
    // One destination row in bytes: the width in pixels times the pixel stride.
    const int rowBytes = dst.width * dst.pixelStride;

    for (int y = 0; y < src.height; ++y)
    {
        // Each source row is expanded once into the first of its factor rows, then copied to the
        // rest. At factor 3, pixel (10,4) fills columns 30 to 32 of row 12, and rows 13 and 14
        // copy row 12.
        auto* firstRow = dst.getLinePointer (y * factor);

        for (int x = 0; x < src.width; ++x)
        {
            const auto pixel = *reinterpret_cast<const juce::PixelRGB*> (src.getPixelPointer (x, y));

            for (int k = 0; k < factor; ++k)
                *reinterpret_cast<juce::PixelRGB*> (firstRow + (x * factor + k) * dst.pixelStride) = pixel;
        }

        for (int k = 1; k < factor; ++k)
            std::memcpy (dst.getLinePointer (y * factor + k), firstRow, (size_t) rowBytes);
    }

    return enlargedImg;
}
} // namespace quorin
