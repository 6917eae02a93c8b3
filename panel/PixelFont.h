#pragma once

// The 7-pixel bitmap font of the knob readouts and the tooltips. Glyphs are
// cut from one strip image (the "d808_7px_png" resource) and copied into the
// panel pixel by pixel in a single colour: no blending, no background.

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

// The strip's further glyphs, after the readouts' own: what the tooltips
// spell. The middle dot is keyed by the second byte of its UTF-8 form; the
// first byte has no glyph and takes no room. So is the minus sign of the
// hosts' "−inf dB", drawn with the readouts' minus: by its last byte.
inline constexpr char kMiddleDot = '\xb7';
inline constexpr char kMinusSign = '\x92';
inline constexpr Glyph kLabelG[] {
    { 'A', 103, 5, 0, 6.0f }, { 'B', 109, 5, 0, 6.0f }, { 'C', 115, 5, 0, 6.0f }, { 'D', 121, 5, 0, 6.0f },
    { 'E', 127, 5, 0, 6.0f }, { 'I', 133, 5, 0, 6.0f }, { 'L', 139, 5, 0, 6.0f }, { 'M', 145, 5, 0, 6.0f },
    { 'N', 151, 5, 0, 6.0f }, { 'P', 157, 5, 0, 6.0f }, { 'R', 163, 5, 0, 6.0f }, { 'S', 169, 5, 0, 6.0f },
    { 'T', 175, 5, 0, 6.0f }, { 'U', 181, 5, 0, 6.0f }, { 'V', 187, 5, 0, 6.0f }, { 'X', 193, 5, 0, 6.0f },
    { 'Y', 199, 5, 0, 6.0f }, { 'a', 205, 5, 0, 6.0f }, { 'd', 211, 5, 0, 6.0f }, { 'f', 217, 4, 0, 5.0f },
    { 'i', 222, 3, 0, 4.0f }, { 'n', 226, 5, 0, 6.0f }, { 'o', 232, 5, 0, 6.0f }, { 's', 238, 5, 0, 6.0f },
    { 't', 244, 4, 0, 5.0f }, { 'w', 249, 5, 0, 6.0f }, { kMiddleDot, 255, 2, 0, 3.0f },
};

// In a label a space moves the pen as far as a glyph and its gap would.
inline constexpr float kLabelSpaceAdvance = 4.0f;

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

// Labels may use every glyph of the strip.
inline const Glyph* findLabelGlyph (char c) noexcept
{
    if (c == kMinusSign)
        c = '-';

    if (const auto* g = findGlyph (c))
        return g;

    for (const auto& g : kLabelG)
        if (g.ch == c)
            return &g;

    return nullptr;
}

// Calls visit (glyph, boxLeft) for each drawable byte of the text, with the
// box position relative to the pen's start. Bytes without a glyph take no
// room, except that a space moves the pen by spaceAdvance.
template <typename Find, typename Visit>
void forEachGlyphOf (const juce::String& text, Find&& find, float spaceAdvance, Visit&& visit)
{
    float pen = 0.0f;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        if (const auto* g = find (*p))
        {
            visit (*g, (int) std::lround (pen) + g->xOff);
            pen += g->adv;
        }
        else if (*p == ' ')
        {
            pen += spaceAdvance;
        }
    }
}

template <typename Visit>
void forEachGlyph (const juce::String& text, Visit&& visit)
{
    forEachGlyphOf (text, findGlyph, 0.0f, visit);
}

template <typename Visit>
void forEachLabelGlyph (const juce::String& text, Visit&& visit)
{
    forEachGlyphOf (text, findLabelGlyph, kLabelSpaceAdvance, visit);
}

// Copies one glyph's ink with its box's left column at x.
inline void drawGlyph (juce::Image& dst, const juce::Image& strip, const Glyph& g, int x, int top, juce::Colour colour)
{
    for (int r = 0; r < kGlyphRows; ++r)
        for (int c = 0; c < g.srcW; ++c)
            if (strip.getPixelAt (g.srcX + c, r).getAlpha() > kInkAlphaAbove)
                dst.setPixelAt (x + c, top + r, colour);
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

    forEachGlyph (text, [&] (const Glyph& g, int left) { drawGlyph (dst, strip, g, x0 + left, top, colour); });
}

// A label's width in pixels, from the pen's start to the right edge of its
// last glyph box.
inline int labelWidth (const juce::String& text)
{
    int right = 0;
    forEachLabelGlyph (text, [&] (const Glyph& g, int left) { right = juce::jmax (right, left + g.srcW); });
    return right;
}

// Draws one line of label text with the pen starting at column left.
inline void drawLabel (juce::Image& dst, const juce::Image& strip, const juce::String& text,
                       int left, int top, juce::Colour colour)
{
    forEachLabelGlyph (text, [&] (const Glyph& g, int x) { drawGlyph (dst, strip, g, left + x, top, colour); });
}
} // namespace quorinfont
