#pragma once

// The 7-pixel bitmap font of the knob readouts. Glyphs are cut from one strip
// image (the "d808_7px_png" resource) and copied into the panel pixel by
// pixel in a single colour: no blending, no background.

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace quorinfont
{
struct Glyph
{
    char ch;
    int srcX;    // first strip column of the glyph box
    int srcW;    // box width; every box is exactly as wide as its ink
    int xOff;    // box offset from the pen
    float adv;   // pen advance after the glyph
};

// The strip's glyphs, left to right, one blank column apart.
inline constexpr Glyph kG[] {
    { '0', 0, 5, 0, 6.0f },  { '1', 6, 3, 1, 5.0f },  { '2', 10, 5, 0, 6.0f }, { '3', 16, 5, 0, 6.0f },
    { '4', 22, 5, 0, 6.0f }, { '5', 28, 5, 0, 6.0f }, { '6', 34, 5, 0, 6.0f }, { '7', 40, 5, 0, 6.0f },
    { '8', 46, 5, 0, 6.0f }, { '9', 52, 5, 0, 6.0f }, { '+', 58, 5, 0, 6.0f }, { '-', 64, 4, 0, 5.0f },
    { '%', 69, 6, 0, 7.0f }, { '.', 76, 2, 0, 3.0f }, { 'K', 79, 6, 0, 7.0f }, { 'O', 86, 6, 0, 7.0f },
    { 'F', 93, 5, 0, 6.0f }, { '/', 99, 3, 0, 4.0f },
};

inline constexpr int kGlyphRows = 7;

// A strip pixel is ink when it is more than half opaque.
inline constexpr int kInkAlphaAbove = 128;

inline const Glyph* findGlyph (char c) noexcept
{
    for (const auto& g : kG)
        if (g.ch == c)
            return &g;

    return nullptr;
}

// Calls visit (glyph, boxLeft) for each drawable byte of the text, with the
// box position relative to the pen's start. Bytes without a glyph take no room.
template <typename Visit>
void forEachGlyph (const juce::String& text, Visit&& visit)
{
    float pen = 0.0f;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        if (const auto* g = findGlyph (*p))
        {
            visit (*g, (int) std::lround (pen) + g->xOff);
            pen += g->adv;
        }
    }
}

// Draws one line of text with its glyph boxes centred on centreX and its top
// at row top. The centring uses the extent of the boxes, not the advances, so
// the last glyph's trailing advance plays no part.
inline void drawText (juce::Image& dst, const juce::Image& strip, const juce::String& text,
                      float centreX, int top, juce::Colour colour)
{
    int minX = 1073741824, maxX = -1073741824;

    forEachGlyph (text, [&] (const Glyph& g, int left)
    {
        minX = juce::jmin (minX, left);
        maxX = juce::jmax (maxX, left + g.srcW);
    });

    if (minX >= maxX)
        return;

    const auto x0 = (int) std::lround ((double) centreX - (minX + maxX) / 2.0);

    forEachGlyph (text, [&] (const Glyph& g, int left)
    {
        const int gx = x0 + left;

        for (int r = 0; r < kGlyphRows; ++r)
            for (int c = 0; c < g.srcW; ++c)
                if (strip.getPixelAt (g.srcX + c, r).getAlpha() > kInkAlphaAbove)
                    dst.setPixelAt (gx + c, top + r, colour);
    });
}
} // namespace quorinfont
