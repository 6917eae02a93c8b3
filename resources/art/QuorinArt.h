/*
 * Renders three panel images into pixel buffers and encodes each as an RGBA PNG. ArtImage stores
 * pixels as 0xAARRGGBB words. Shape tests in continuous coordinates, insideRoundedBox and
 * distanceToSegment, are passed to fillWhere, which samples each pixel centre, or to fillSmooth,
 * which samples a 4 x 4 grid. One 7-row pixel alphabet supplies both the panel lettering and the
 * glyph strip. drawBase paints its parts in a fixed order onto opaque black, encodePng turns any
 * ArtImage into PNG bytes, and artFiles pairs each output file name with the function that draws
 * it.
 */
#pragma once

// Draws QUORIN's three panel images (the background, the knob dots and the
// readout glyph strip) and encodes them as PNG files. Everything here is
// integer or fixed-order floating-point work with no time, locale or random
// input, so the same build always produces the same bytes; make_art writes
// them into resources/ and a test regenerates them to compare.

#include "PanelGeometry.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorin
{
// Colours only the images' files use: the clear backgrounds and the glyph ink.
constexpr std::uint32_t kClearWhite = 0x00ffffff;
// Alpha sits in the top byte, which encodePng writes last, so the 0x00 prefix makes both
// backgrounds fully transparent while keeping their colour channels.
constexpr std::uint32_t kClearBlack = 0x00000000;
// Opaque white, the only colour drawGlyphStrip paints, so glyph pixels are the strip's only
// non-transparent ones.
constexpr std::uint32_t kInkWhite  = 0xffffffff;

// Where value 1 lies on each track.
constexpr double kEndDeg = (double) kStartDeg - (double) kSweepDeg;

// The glyph strip holds these characters left to right, one blank column
// apart: first the readouts' own, then the rest of what the tooltips spell.
// The middle dot is the second byte of its UTF-8 form.
constexpr char kMiddleDot = '\xb7';
// Every character here needs a pixelAlphabet entry. One without gets width 0, so the strip would
// hold only its blank column.
constexpr const char* kStripChars = "0123456789+-%.KOF/ABCDEILMNPRSTUVXYadfinostw\xb7";
// Each alphabet entry is drawn this many rows tall. The value sets the strip's height and
// drawBlock's tag placement.
constexpr int kGlyphRows = 7;

//==============================================================================
struct ArtImage
{
    // Pixels are row-major, with pixel (x, y) at index y * width + x.
    int width = 0, height = 0;
    std::vector<std::uint32_t> px;

    // Every pixel starts as fill. w * h is multiplied in int before the size_t cast.
    ArtImage (int w, int h, std::uint32_t fill) : width (w), height (h), px ((size_t) (w * h), fill) {}

    bool contains (int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Unlike set, this read is unchecked, so the coordinates must lie inside the image.
    std::uint32_t at (int x, int y) const { return px[(size_t) (y * width + x)]; }

    // Writes outside the image are dropped, so shapes may overhang the edges without harm.
    void set (int x, int y, std::uint32_t c)
    {
        if (contains (x, y))
            px[(size_t) (y * width + x)] = c;
    }

    // Paints every pixel of the inclusive box whose centre satisfies the test.
    template <typename Inside>
    void fillWhere (int x0, int y0, int x1, int y1, std::uint32_t c, Inside inside)
    {
        // Both ends are inclusive, and a box with x1 < x0 or y1 < y0 paints nothing.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (inside (x + 0.5, y + 0.5))
                    set (x, y, c);
    }

    void fillRect (int x0, int y0, int x1, int y1, std::uint32_t c)
    {
        fillWhere (x0, y0, x1, y1, c, [] (double, double) { return true; });
    }
};

// PanelRect's right() and bottom() are one past the last pixel, hence the minus one for the
// inclusive fill.
inline void fillRect (ArtImage& img, PanelRect r, std::uint32_t c)
{
    img.fillRect (r.x, r.y, r.right() - 1, r.bottom() - 1, c);
}

//==============================================================================
// Shapes as point tests in continuous coordinates (pixel x covers x to x+1).
struct Radii
{
    // Corner radii in pixels, clockwise from top left. A radius of 0 leaves that corner square.
    double tl = 0, tr = 0, br = 0, bl = 0;
};

// Edges count as inside. A corner removes only points that are both inside its radius-sized corner
// square and farther than the radius from its centre. Example: box 0..10 with tl 4 puts the centre
// at (4, 4), and point (0.5, 0.5) is 4.95 away, so it is outside.
inline bool insideRoundedBox (double px, double py, double x0, double y0, double x1, double y1, Radii r)
{
    if (px < x0 || px > x1 || py < y0 || py > y1)
        return false;

    auto outsideCorner = [&] (double cx, double cy, double rad, bool left, bool top)
    {
        // A zero or negative radius cuts nothing, leaving the corner square.
        if (rad <= 0)
            return false;
        const bool inCornerSquare = (left ? px < cx : px > cx) && (top ? py < cy : py > cy);
        return inCornerSquare && std::hypot (px - cx, py - cy) > rad;
    };

    return ! (outsideCorner (x0 + r.tl, y0 + r.tl, r.tl, true, true)
              || outsideCorner (x1 - r.tr, y0 + r.tr, r.tr, false, true)
              || outsideCorner (x1 - r.br, y1 - r.br, r.br, false, false)
              || outsideCorner (x0 + r.bl, y1 - r.bl, r.bl, true, false));
}

// Inclusive pixel box with rounded corners.
inline void fillRounded (ArtImage& img, int x0, int y0, int x1, int y1, Radii r, std::uint32_t c)
{
    // Adding 1 to x1 and y1 turns the inclusive pixel box into continuous edges, since pixel x1
    // covers x1 to x1 + 1.
    img.fillWhere (x0, y0, x1, y1, c, [=] (double px, double py)
                   { return insideRoundedBox (px, py, x0, y0, x1 + 1, y1 + 1, r); });
}

inline double distanceToSegment (double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // Projects the point onto the line and clamps t to [0, 1], so points beyond either end measure
    // to the nearer endpoint. A zero-length segment is treated as the point a. Example: a (0, 0),
    // b (10, 0), p (12, 3) gives t 1.2, clamped to 1, and a distance of hypot(2, 3), about 3.61.
    const double t = len2 > 0 ? std::clamp (((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot (px - (ax + t * dx), py - (ay + t * dy));
}

//==============================================================================
// A 7-row pixel alphabet: the readout glyphs and the panel's lettering share it.
inline const std::map<char, std::vector<std::string>>& pixelAlphabet()
{
    // Each glyph is a list of strings with '#' for ink. Built once on first call. glyphWidth reads
    // only the first row's length, so the rows of one glyph are kept the same length.
    static const std::map<char, std::vector<std::string>> glyphs {
        { '0', { ".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###." } },
        { '1', { ".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###" } },
        { '2', { ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####" } },
        { '3', { "#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###." } },
        { '4', { "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#." } },
        { '5', { "#####", "#....", "####.", "....#", "....#", "#...#", ".###." } },
        { '6', { "..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###." } },
        { '7', { "#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..." } },
        { '8', { ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###." } },
        { '9', { ".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.." } },
        { '+', { ".....", "..#..", "..#..", "#####", "..#..", "..#..", "....." } },
        { '-', { "....", "....", "....", "####", "....", "....", "...." } },
        { '%', { "##...#", "##..#.", "...#..", "..#...", ".#....", "#..##.", "...##." } },
        { '.', { "..", "..", "..", "..", "..", "##", "##" } },
        { '/', { "..#", "..#", ".#.", ".#.", ".#.", "#..", "#.." } },
        { 'A', { ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
        { 'B', { "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####." } },
        { 'C', { ".###.", "#...#", "#....", "#....", "#....", "#...#", ".###." } },
        { 'D', { "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####." } },
        { 'E', { "#####", "#....", "#....", "####.", "#....", "#....", "#####" } },
        { 'F', { "#####", "#....", "#....", "####.", "#....", "#....", "#...." } },
        { 'I', { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####" } },
        { 'K', { "#....#", "#...#.", "#..#..", "###...", "#..#..", "#...#.", "#....#" } },
        { 'L', { "#....", "#....", "#....", "#....", "#....", "#....", "#####" } },
        { 'M', { "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#" } },
        { 'N', { "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#" } },
        { 'O', { ".####.", "#....#", "#....#", "#....#", "#....#", "#....#", ".####." } },
        { 'P', { "####.", "#...#", "#...#", "####.", "#....", "#....", "#...." } },
        { 'Q', { ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#" } },
        { 'R', { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" } },
        { 'S', { ".####", "#....", "#....", ".###.", "....#", "....#", "####." } },
        { 'T', { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.." } },
        { 'U', { "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
        { 'V', { "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.." } },
        { 'X', { "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#" } },
        { 'Y', { "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.." } },
        { 'a', { ".....", ".....", ".###.", "....#", ".####", "#...#", ".####" } },
        { 'd', { "....#", "....#", ".####", "#...#", "#...#", "#...#", ".####" } },
        { 'f', { "..##", ".#..", "####", ".#..", ".#..", ".#..", ".#.." } },
        { 'i', { ".#.", "...", "##.", ".#.", ".#.", ".#.", "###" } },
        { 'n', { ".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#" } },
        { 'o', { ".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###." } },
        { 's', { ".....", ".....", ".####", "#....", ".###.", "....#", "####." } },
        { 't', { ".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##" } },
        { 'w', { ".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#." } },
        { kMiddleDot, { "..", "..", "..", "##", "##", "..", ".." } },
    };
    return glyphs;
}

inline const std::vector<std::string>& glyphRows (char ch)
{
    // Characters without an entry, the space included, get this empty list. drawGlyph then paints
    // nothing and glyphWidth returns 0.
    static const std::vector<std::string> none;
    const auto& alphabet = pixelAlphabet();
    const auto it = alphabet.find (ch);
    return it == alphabet.end() ? none : it->second;
}

inline int glyphWidth (char ch)
{
    const auto& rows = glyphRows (ch);
    return rows.empty() ? 0 : (int) rows.front().size();
}

constexpr int kSpaceWidth = 3;
constexpr int kLetterGap = 1;

inline int textWidth (const std::string& text)
{
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i)
        w += (text[i] == ' ' ? kSpaceWidth : glyphWidth (text[i])) + (i + 1 < text.size() ? kLetterGap : 0);
    return w;
}

inline void drawGlyph (ArtImage& img, char ch, int x, int y, std::uint32_t c)
{
    const auto& rows = glyphRows (ch);
    // Only '#' cells are painted, so whatever is underneath shows through the dots.
    for (int r = 0; r < (int) rows.size(); ++r)
        for (int k = 0; k < (int) rows[(size_t) r].size(); ++k)
            if (rows[(size_t) r][(size_t) k] == '#')
                img.set (x + k, y + r, c);
}

inline void drawLetters (ArtImage& img, const std::string& text, int x, int y, std::uint32_t c)
{
    for (char ch : text)
    {
        drawGlyph (img, ch, x, y, c);
        // Uses the same advances as textWidth but adds a gap after every character. The extra gap
        // only moves x past the end.
        x += (ch == ' ' ? kSpaceWidth : glyphWidth (ch)) + kLetterGap;
    }
}

// Centred on a column that may lie between two pixels (the knob centres do).
inline void drawLettersCentred (ArtImage& img, const std::string& text, double centreX, int y, std::uint32_t c)
{
    // Rounds the left edge to the nearest pixel. Example: "MIX", 17 wide, centred on 100.5 starts
    // at lround(100.5 - 8.5) = 92.
    drawLetters (img, text, (int) std::lround (centreX - textWidth (text) / 2.0), y, c);
}

//==============================================================================
// Anti-aliased drawing for the badge: 4 x 4 samples per pixel, blended over
// black, so every pixel is a shade of the colour.
template <typename Inside>
void fillSmooth (ArtImage& img, int x0, int y0, int x1, int y1, std::uint32_t colour, Inside inside)
{
    // The whole box must lie inside the image, because img.at reads unchecked.
    constexpr int kSub = 4;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            int hits = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx)
                    hits += inside (x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub) ? 1 : 0;

            // Uncovered pixels keep their colour.
            if (hits == 0)
                continue;

            auto channel = [&] (int shift)
            {
                const int full = (int) ((colour >> shift) & 0xff);
                const int old = (int) ((img.at (x, y) >> shift) & 0xff);
                // Coverage scales each channel with rounding to nearest, and the brighter of the
                // old and new value wins. Shapes of one colour therefore never darken each other
                // where they touch. Example: channel 0xff with 6 hits gives (255 * 6 + 8) / 16 =
                // 96.
                return (std::uint32_t) std::max (old, (full * hits + kSub * kSub / 2) / (kSub * kSub));
            };
            // Alpha is forced opaque whatever the coverage.
            img.set (x, y, 0xff000000 | channel (16) << 16 | channel (8) << 8 | channel (0));
        }
}

//==============================================================================
// The panel's parts, each in its own box.

// Bar along the top and arm down the left, joined by a wide outer curve and a
// tight inner one.
inline void drawFrameElbow (ArtImage& img)
{
    constexpr int left = 22, top = 16, right = 320, barBottom = 41, armRight = 82, armBottom = 80;
    constexpr double outerRadius = 34.0, innerRadius = 12.0;

    // The shape is the union of three tests: the bar, the arm, and the fillet in the inner corner
    // between them. The bar and the arm are each rounded only at the top left by outerRadius.
    img.fillWhere (left, top, right, armBottom, kOrange, [=] (double px, double py)
    {
        const bool inBar = py <= barBottom + 1 && insideRoundedBox (px, py, left, top, right + 1, barBottom + 1, { outerRadius, 0, 0, 0 });
        const bool inArm = px <= armRight + 1 && insideRoundedBox (px, py, left, top, armRight + 1, armBottom + 1, { outerRadius, 0, 0, 0 });
        // The fillet's circle centre lies innerRadius right of the arm's edge and innerRadius
        // below the bar's, at (95, 54). Points above and left of it but farther than 12 away fill
        // the corner between arm and bar with a concave curve.
        const double fx = armRight + 1 + innerRadius, fy = barBottom + 1 + innerRadius;
        const bool inFillet = px < fx && py < fy && std::hypot (px - fx, py - fy) > innerRadius;
        return inBar || inArm || inFillet;
    });
}

struct Block
{
    int x0, y0, x1, y1;
    std::uint32_t colour;
    Radii radii;
    // May be empty, but must not be null, since it is copied into a std::string.
    const char* tag;   // small black number in the lower right corner
};

inline void drawBlock (ArtImage& img, const Block& b)
{
    fillRounded (img, b.x0, b.y0, b.x1, b.y1, b.radii, b.colour);
    const std::string tag = b.tag;
    if (! tag.empty())
        drawLetters (img, tag, b.x1 - 3 - textWidth (tag) + 1, b.y1 - 3 - kGlyphRows + 1, kBlack);
}

inline void drawBlocks (ArtImage& img)
{
    const Block blocks[] {
        // top right
        { 326, 16, 396, 41, kLilac, {}, "47" },
        { 402, 16, 442, 41, kPeach, {}, "" },
        { 448, 16, 504, 41, kOrange, { 0, 13, 13, 0 }, "" },
        // down the left
        { 22, 86, 82, 126, kLilac, {}, "03" },
        { 22, 132, 82, 156, kPeach, {}, "528" },
        { 22, 162, 82, 175, kOrange, {}, "" },
        { 22, 181, 82, 241, kSalmon, { 0, 0, 0, 22 }, "288" },
        // bottom left
        { 22, 247, 82, 273, kLilac, { 13, 0, 0, 13 }, "" },
        { 88, 247, 168, 273, kOrange, {}, "10" },
    };

    for (const auto& b : blocks)
        drawBlock (img, b);
}

// Wide, squared letters for the product name, built from strokes.
struct LogoPen
{
    // Shares the target image and the letters' top and bottom rows, so each letter needs only its
    // x and width.
    ArtImage& img;
    int top, bottom;
    // kStem is the width of vertical strokes and kBar the height of horizontal ones. kOuter and
    // kInner round a letter's outside edge and its hollow.
    static constexpr int kStem = 7, kBar = 5;
    static constexpr double kOuter = 11.0, kInner = 5.0;

    void ring (int x0, int x1, int y0, int y1, Radii outer, Radii inner, bool openTop = false) const
    {
        img.fillWhere (x0, y0, x1, y1, kOrange, [=] (double px, double py)
        {
            // With openTop set, the hollow starts far above the letter, so the ring loses its top
            // bar and becomes a U.
            const double innerTop = openTop ? y0 - 100.0 : y0 + kBar;
            // A ring is the outer rounded box minus an inner box, inset by kStem at the sides and
            // by kBar at top and bottom.
            return insideRoundedBox (px, py, x0, y0, x1 + 1, y1 + 1, outer)
                   && ! insideRoundedBox (px, py, x0 + kStem, innerTop, x1 + 1 - kStem, y1 + 1 - kBar, inner);
        });
    }

    void stem (int x0, int y0, int y1) const { img.fillRect (x0, y0, x0 + kStem - 1, y1, kOrange); }

    void letterO (int x, int w) const
    {
        ring (x, x + w - 1, top, bottom, { kOuter, kOuter, kOuter, kOuter }, { kInner, kInner, kInner, kInner });
    }

    void letterQ (int x, int w) const
    {
        letterO (x, w);
        const double tailY = bottom - 3.5;
        // The tail is a capsule 3 pixels in radius on a slanted segment. The segment runs from
        // inside the O's lower right to 2 pixels beyond its right edge, and the fill box reaches 3
        // past the segment's end to hold the capsule.
        img.fillWhere (x + w - 18, bottom - 10, x + w + 5, bottom, kOrange, [=] (double px, double py)
                       { return distanceToSegment (px, py, x + w - 15, tailY - 6, x + w + 2, tailY + 2) <= 3.0; });
    }

    void letterU (int x, int w) const
    {
        ring (x, x + w - 1, top, bottom, { 0, 0, kOuter, kOuter }, { 0, 0, kInner, kInner }, true);
    }

    void letterR (int x, int w) const
    {
        const int bowlBottom = top + 15;
        // The bowl is a ring over the top 16 rows, rounded only on its right corners. One stem
        // continues the left side to the bottom, and a second forms the leg below the bowl on the
        // right.
        ring (x, x + w - 1, top, bowlBottom, { 0, kOuter, kOuter, 0 }, { 0, kInner, kInner, 0 });
        stem (x, top, bottom);
        stem (x + w - kStem, bowlBottom, bottom);
    }

    void letterI (int x) const { stem (x, top, bottom); }

    // Left stem, right stem and a diagonal between them, as wide across the
    // slope as the horizontal bars are tall.
    void letterN (int x, int w) const
    {
        stem (x, top, bottom);
        stem (x + w - kStem, top, bottom);
        const int rows = bottom - top + 1;
        const double run = w, rise = rows;
        // Dividing kBar by the slope's sine (rise over hypotenuse) gives the horizontal width that
        // makes the stroke kBar thick across the slope. Example: w 54 and 26 rows give 5 *
        // hypot(54, 26) / 26, about 11.5.
        const double diagonalWidth = kBar * std::hypot (run, rise) / rise;
        img.fillWhere (x, top, x + w - 1, bottom, kOrange, [=] (double px, double py)
        {
            // The band's left edge slides from x at the top to x + w - diagonalWidth at the
            // bottom. It therefore joins the left stem's top to the right stem's bottom.
            const double lineX = x + (py - top) / rows * (w - diagonalWidth);
            return px >= lineX && px < lineX + diagonalWidth;
        });
    }
};

inline void drawLogo (ArtImage& img)
{
    constexpr int left = 108, wide = 54, gap = 12;
    const LogoPen pen { img, 60, 85 };
    int x = left;
    pen.letterQ (x, wide); x += wide + gap;
    pen.letterU (x, wide); x += wide + gap;
    pen.letterO (x, wide); x += wide + gap;
    pen.letterR (x, wide); x += wide + gap;
    pen.letterI (x);       x += LogoPen::kStem + gap;
    pen.letterN (x, wide);
}

// Round badge: a ring with the initials Q and R, smoothed.
inline void drawBadge (ArtImage& img)
{
    constexpr double cx = 476.0, cy = 75.5, outer = 18.0, ringWidth = 2.4;

    // The ring is a 2.4-pixel band just inside radius 18. The fill box 458..493 by 57..93 covers
    // the circle's full extent around (476, 75.5).
    fillSmooth (img, 458, 57, 493, 93, kOrange, [=] (double px, double py)
    {
        const double d = std::hypot (px - cx, py - cy);
        return d <= outer && d >= outer - ringWidth;
    });

    constexpr double stroke = 1.15;
    auto near = [] (double px, double py, double ax, double ay, double bx, double by)
    { return distanceToSegment (px, py, ax, ay, bx, by) <= stroke; };

    // Both letters share one test, so where strokes cross, the coverage is that of their union.
    fillSmooth (img, 462, 63, 489, 88, kOrange, [=] (double px, double py)
    {
        // Q: an oval with a tail.
        const double qx = cx - 6.0, qy = cy;
        const double ov = std::hypot ((px - qx) / 4.6, (py - qy) / 7.0);
        // ov is the ellipse's normalised radius, with semi-axes 4.6 and 7. The band down to 1 -
        // 1.15 * 1.3 / 4.6 leaves the oval about 1.5 pixels thick at its sides.
        const bool q = (ov <= 1.0 && ov >= 1.0 - stroke / 4.6 * 1.3) || near (px, py, qx + 1.5, qy + 3.5, qx + 5.5, qy + 8.0);
        // R: stem, bowl and leg.
        const double rx = cx + 2.5, rTop = cy - 7.0, rBottom = cy + 7.0, bowlY = cy - 1.0;
        const bool r = near (px, py, rx, rTop, rx, rBottom)
                       || near (px, py, rx, rTop, rx + 4.0, rTop)
                       || near (px, py, rx, bowlY, rx + 4.0, bowlY)
                       || (px > rx + 4.0 && std::abs (std::hypot (px - (rx + 4.0), py - (rTop + bowlY) / 2.0) - 3.0) <= stroke)
                       || near (px, py, rx + 3.0, bowlY, rx + 7.0, rBottom);
        return q || r;
    });
}

inline void drawTrack (ArtImage& img, int knob)
{
    const double cx = kKnobCX[(size_t) knob];
    auto endPoint = [cx] (double deg)
    {
        const double a = deg * kPi / 180.0;
        return std::array<double, 2> { cx + kTrackMidRadius * std::cos (a), kKnobCY - kTrackMidRadius * std::sin (a) };
    };
    const auto start = endPoint (kStartDeg), end = endPoint (kEndDeg);

    // Integer pixel coordinates, as the editor measures them.
    const auto box = knobBox (knob);
    // Only pixels inside knobBox are tested, so the track is clipped to that box.
    for (int y = box.y; y < box.bottom(); ++y)
        for (int x = box.x; x < box.right(); ++x)
        {
            const double d = std::hypot (x - cx, y - kKnobCY);
            double deg = std::atan2 (-(y - kKnobCY), x - cx) * 180.0 / kPi;
            if (deg < 0) deg += 360.0;
            // Angles first map to 0..360, then anything from 270 up moves below zero, giving a
            // range of -90 to 270. An end angle below zero can then be tested with one comparison.
            if (deg >= 270.0) deg -= 360.0;

            // The caps are discs of kTrackHalfWidth at both end points, which round off the arc's
            // square ends.
            const bool onArc = deg >= kEndDeg && deg <= kStartDeg && std::abs (d - kTrackMidRadius) <= kTrackHalfWidth;
            const bool onCap = std::hypot (x - start[0], y - start[1]) <= kTrackHalfWidth
                               || std::hypot (x - end[0], y - end[1]) <= kTrackHalfWidth;
            if (onArc || onCap)
                img.set (x, y, kTrackGrey);
        }
}

// Eleven short scale marks outside each track, in dark grey.
inline void drawScaleMarks (ArtImage& img, double cx)
{
    constexpr int marks = 11;
    for (int m = 0; m < marks; ++m)
    {
        // Marks are evenly spaced from kStartDeg at m = 0 to kEndDeg at m = 10, one tenth of the
        // sweep apart.
        const double a = (kStartDeg + (kEndDeg - kStartDeg) * m / (marks - 1)) * kPi / 180.0;
        const double c = std::cos (a), s = -std::sin (a);
        // Each mark runs radially from 42.5 to 46 pixels out. The sine is negated because image y
        // grows downward.
        const double ax = cx + 42.5 * c, ay = kKnobCY + 42.5 * s, bx = cx + 46.0 * c, by = kKnobCY + 46.0 * s;
        img.fillWhere ((int) cx - 48, 103, (int) cx + 48, 199, kDarkGrey, [=] (double px, double py)
                       { return distanceToSegment (px - 0.5, py - 0.5, ax, ay, bx, by) <= 0.8; });
    }
}

inline void drawKnobs (ArtImage& img)
{
    // Indexed in step with kKnobCX and kKnobColours. Four names, so kNumKnobs must not exceed
    // four.
    static const char* const labels[] { "MIX", "CLOCK", "SPEED", "VOLUME" };
    for (int i = 0; i < kNumKnobs; ++i)
    {
        drawScaleMarks (img, kKnobCX[(size_t) i]);
        drawTrack (img, i);
        drawLettersCentred (img, labels[i], kKnobCX[(size_t) i], kKnobLabelTop, kKnobColours[(size_t) i]);
    }
}

inline void drawRepeats (ArtImage& img)
{
    drawLettersCentred (img, "REPEATS", 257.5, kRepeatsLabelTop, kPeach);
    for (int n = 0; n < kNumSegments; ++n)
        fillRect (img, kFirstSegment.translated (kSegmentPitch * n, 0), n == 0 ? kSegmentLit : kSegmentUnlit);

    // Minus and plus: lilac squares with the sign cut out in black.
    fillRect (img, kMinusRect, kLilac);
    fillRect (img, kPlusRect, kLilac);
    // Each sign has a 17 by 3 black crossbar centred on row 260. The plus also gets a 3 by 17
    // upright centred on column 335.
    img.fillRect (181, 259, 197, 261, kBlack);
    img.fillRect (327, 259, 343, 261, kBlack);
    img.fillRect (334, 252, 336, 268, kBlack);
}

// A lit pill button with its label in black.
inline void drawButton (ArtImage& img, PanelRect face, std::uint32_t colour, const std::string& label)
{
    constexpr double r = 9.0;
    // Both buttons put their labels on the same row, centred on the face's midpoint, which may
    // fall between pixels.
    constexpr int labelTop = 257;
    fillRounded (img, face.x, face.y, face.right() - 1, face.bottom() - 1, { r, r, r, r }, colour);
    drawLettersCentred (img, label, (face.x + face.right()) / 2.0, labelTop, kBlack);
}

inline ArtImage drawBase()
{
    // Starts opaque black. Each later part paints over anything drawn before it.
    ArtImage img (kPanelWidth, kPanelHeight, kBlack);
    drawFrameElbow (img);
    drawBlocks (img);
    drawLogo (img);
    drawBadge (img);
    drawLetters (img, "STEREO REVERSE DELAY . 7520", 107, 94, kLilac);
    drawKnobs (img);
    drawRepeats (img);
    drawButton (img, kSyncFace, kSalmon, "SYNC");
    drawButton (img, kBypassFace, kOrange, "BYPASS");
    return img;
}

//==============================================================================
// dots.png: one 12-pixel disc per knob, black rim around the knob colour, on
// clear white.
inline ArtImage drawDots()
{
    // The image is panel-sized, and only one kDotSize square per knob, kDotKnobPitch apart, is
    // painted.
    ArtImage img (kPanelWidth, kPanelHeight, kClearWhite);
    for (int s = 0; s < kNumKnobs; ++s)
    {
        const int left = kDotSourceX + kDotKnobPitch * s;
        const double cx = left + kDotDiscCentre, cy = kDotSourceY + kDotDiscCentre;
        auto inDisc = [=] (int x, int y) { return std::hypot (x + 0.5 - cx, y + 0.5 - cy) <= kDotDiscRadius; };

        for (int y = kDotSourceY; y < kDotSourceY + kDotSize; ++y)
            for (int x = left; x < left + kDotSize; ++x)
            {
                if (! inDisc (x, y))
                    continue;
                // A disc pixel becomes rim when any of its four neighbours lies outside the disc,
                // which gives a one-pixel black outline.
                const bool rim = ! (inDisc (x - 1, y) && inDisc (x + 1, y) && inDisc (x, y - 1) && inDisc (x, y + 1));
                img.set (x, y, rim ? kBlack : kKnobColours[(size_t) s]);
            }
    }
    return img;
}

//==============================================================================
// d808_7px.png: the glyphs side by side, white ink on clear black.
inline ArtImage drawGlyphStrip()
{
    // Every glyph is followed by one blank column, the last one included.
    int width = 0;
    for (const char* c = kStripChars; *c != 0; ++c)
        width += glyphWidth (*c) + 1;

    ArtImage img (width, kGlyphRows, kClearBlack);
    int x = 0;
    for (const char* c = kStripChars; *c != 0; ++c)
    {
        drawGlyph (img, *c, x, 0, kInkWhite);
        x += glyphWidth (*c) + 1;
    }
    return img;
}

//==============================================================================
// PNG: 8-bit RGBA, no interlace, no filtering, one zlib stream at level 9.
inline void appendBigEndian (std::vector<unsigned char>& out, std::uint32_t v)
{
    // Most significant byte first, the byte order PNG uses for integers.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((unsigned char) (v >> shift));
}

inline void appendChunk (std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
{
    appendBigEndian (out, (std::uint32_t) data.size());
    const size_t typeAt = out.size();
    // The type must be exactly four characters, since four bytes are copied.
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), data.begin(), data.end());
    // The CRC covers the type and data but not the length, so it starts at typeAt.
    const auto crc = crc32 (0L, out.data() + typeAt, (uInt) (4 + data.size()));
    appendBigEndian (out, (std::uint32_t) crc);
}

inline std::vector<unsigned char> encodePng (const ArtImage& img)
{
    std::vector<unsigned char> raw;
    raw.reserve ((size_t) (img.height * (1 + img.width * 4)));
    for (int y = 0; y < img.height; ++y)
    {
        // Filter type 0 leads every row.
        raw.push_back (0);
        for (int x = 0; x < img.width; ++x)
        {
            const auto c = img.at (x, y);
            // These shifts take R, G, B, then A from each 0xAARRGGBB word. Example: kClearWhite
            // becomes ff ff ff 00.
            for (int shift : { 16, 8, 0, 24 })
                raw.push_back ((unsigned char) (c >> shift));
        }
    }

    // compressBound is the largest output compress2 can produce. compress2 rewrites packedSize to
    // the real length, which the resize then keeps.
    uLongf packedSize = compressBound ((uLong) raw.size());
    std::vector<unsigned char> packed (packedSize);
    compress2 (packed.data(), &packedSize, raw.data(), (uLong) raw.size(), 9);
    packed.resize (packedSize);

    std::vector<unsigned char> header;
    appendBigEndian (header, (std::uint32_t) img.width);
    appendBigEndian (header, (std::uint32_t) img.height);
    header.insert (header.end(), { 8, 6, 0, 0, 0 });   // depth 8, RGBA, deflate, no filter, no interlace

    // The fixed PNG signature, followed by the header, one data chunk and the end chunk.
    std::vector<unsigned char> out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    appendChunk (out, "IHDR", header);
    appendChunk (out, "IDAT", packed);
    appendChunk (out, "IEND", {});
    return out;
}

//==============================================================================
struct ArtFile
{
    const char* fileName;
    std::function<ArtImage()> draw;
};

inline const std::array<ArtFile, 3>& artFiles()
{
    // Built once. Each draw call returns a newly drawn image by value.
    static const std::array<ArtFile, 3> files { ArtFile { "base.png", drawBase },
                                                ArtFile { "dots.png", drawDots },
                                                ArtFile { "d808_7px.png", drawGlyphStrip } };
    return files;
}
} // namespace quorin
