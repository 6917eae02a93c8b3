// The rules the panel code relies on, checked on the embedded images as the
// editor decodes them.

#include "PanelGeometry.h"
#include "PixelFont.h"
#include "support/PanelImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using namespace quorin;

namespace
{
// Copies a PanelRect field for field into a juce::Rectangle, so the pixel helpers below can take
// panel geometry.
juce::Rectangle<int> toJuce (PanelRect r) { return { r.x, r.y, r.w, r.h }; }

// Each of red, green and blue must lie within 124..152. The band is wider than one exact grey, so
// near-grey pixels are also found and must then prove to be exactly kTrackGrey.
bool nearGrey (juce::Colour c)
{
    auto in = [] (int v) { return v >= 124 && v <= 152; };
    return in (c.getRed()) && in (c.getGreen()) && in (c.getBlue());
}

// Degrees counter-clockwise from +x with y up, cut at the bottom (-90..270).
double angleOf (int x, int y, float cx)
{
    // Image y grows downward, so the y difference is negated to get y-up angles. Folding 270 and
    // above down by 360 puts the cut straight below the centre. A pixel directly below gives -90,
    // +360 is 270, then folds back to -90, while one below and to the left stays near 225. A track
    // open at the bottom then reads as one unbroken range.
    double deg = std::atan2 (-(y - (double) kKnobCY), x - (double) cx) * 180.0 / kPi;
    if (deg < 0) deg += 360.0;
    if (deg >= 270.0) deg -= 360.0;
    return deg;
}

struct TrackPixel { int x, y; };

// Collects every near-grey pixel inside the knob's box, row by row; the right and bottom bounds
// are exclusive.
std::vector<TrackPixel> nearGreyInKnobBox (const juce::Image& base, int knob)
{
    std::vector<TrackPixel> found;
    const auto box = knobBox (knob);
    for (int y = box.y; y < box.bottom(); ++y)
        for (int x = box.x; x < box.right(); ++x)
            if (nearGrey (base.getPixelAt (x, y)))
                found.push_back ({ x, y });
    return found;
}

// Returns false at the first pixel whose ARGB differs from colour; an empty area gives true.
bool allPixels (const juce::Image& img, juce::Rectangle<int> area, juce::uint32 colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (img.getPixelAt (x, y).getARGB() != colour)
                return false;
    return true;
}

// Counts exact ARGB matches, so blended pixels in another shade are not counted.
int countPixels (const juce::Image& img, juce::Rectangle<int> area, juce::uint32 colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += img.getPixelAt (x, y).getARGB() == colour ? 1 : 0;
    return n;
}

// The IHDR fields of a PNG file: bit depth, colour type, interlace method.
struct PngHeader { int depth, colourType, interlace; };
// Reads fixed offsets of the PNG header. The 8-byte signature is followed by the IHDR chunk's
// 4-byte length and 4-byte type, so its data starts at byte 16 with width and height as 4 bytes
// each. Bit depth is byte 24, colour type 25, compression 26, filter 27 and interlace 28. This
// relies on IHDR being the first chunk, as PNG requires.
PngHeader headerOf (const char* png)
{
    const auto* b = reinterpret_cast<const unsigned char*> (png);
    return { b[24], b[25], b[28] };
}
} // namespace

TEST (ArtRules, ImagesAreNonInterlacedRgba8WithTheirSizes)
{
    struct Case { const char* data; int w, h; };
    for (const auto& c : { Case { BinaryData::base_png, 528, 288 }, Case { BinaryData::dots_png, 528, 288 },
                           Case { BinaryData::d808_7px_png, 258, 7 } })
    {
        const auto h = headerOf (c.data);
        EXPECT_EQ (h.depth, 8);
        EXPECT_EQ (h.colourType, 6);   // RGBA
        // In PNG, interlace method 0 means no interlacing.
        EXPECT_EQ (h.interlace, 0);
    }

    // The images as decoded match the same sizes.
    EXPECT_EQ (baseImage().getBounds(), juce::Rectangle<int> (0, 0, 528, 288));
    EXPECT_EQ (dotsImage().getBounds(), juce::Rectangle<int> (0, 0, 528, 288));
    EXPECT_EQ (stripImage().getBounds(), juce::Rectangle<int> (0, 0, 258, 7));
}

TEST (ArtRules, BaseIsOpaqueAndKeepsToThePaletteOutsideTheBadge)
{
    const auto base = baseImage();
    // Exact ARGB values; any other colour must be a smoothed badge pixel.
    const std::set<juce::uint32> palette { kBlack, kOrange, kPeach, kSalmon, kLilac, kTrackGrey, kDarkGrey };
    // leftTopRightBottom is exclusive at the right and bottom, so the badge covers x 458..493 and
    // y 57..93.
    const juce::Rectangle<int> badge = juce::Rectangle<int>::leftTopRightBottom (458, 57, 494, 94);

    // Inside the badge, only orange blended over black: (255a, 153a, 0).
    auto isShadeOfOrange = [] (juce::Colour c)
    {
        // Orange (255, 153, 0) over black at alpha a gives (255a, 153a, 0), so green must equal
        // red * 153 / 255 within 1 for rounding. Red 128 needs green 77 ± 1, since 128 * 153 / 255
        // = 76.8.
        return c.getBlue() == 0 && std::abs (c.getGreen() - (int) std::lround (c.getRed() * 153.0 / 255.0)) <= 1;
    };

    int shades = 0;
    for (int y = 0; y < base.getHeight(); ++y)
        for (int x = 0; x < base.getWidth(); ++x)
        {
            const auto c = base.getPixelAt (x, y);
            // Every pixel is fully opaque; the ASSERT stops at the first failure instead of
            // reporting every bad pixel.
            ASSERT_EQ (c.getAlpha(), 255) << "at " << x << "," << y;

            if (palette.count (c.getARGB()) != 0)
                continue;

            ASSERT_TRUE (badge.contains (x, y) && isShadeOfOrange (c)) << "stray colour " << hex (c) << " at " << x << "," << y;
            ++shades;
        }

    // At least one blended pixel must exist, so a badge drawn only in palette colours fails.
    EXPECT_GT (shades, 0) << "the badge is meant to be smoothed";
}

TEST (ArtRules, EachKnobBoxHoldsOnlyItsTrackInTrackGrey)
{
    const auto base = baseImage();
    size_t firstCount = 0;

    for (int knob = 0; knob < 4; ++knob)
    {
        SCOPED_TRACE ("knob " + std::to_string (knob));
        // Every near-grey pixel in the knob's box counts as track and must be exactly kTrackGrey.
        const auto track = nearGreyInKnobBox (base, knob);
        const float cx = kKnobCX[(size_t) knob];

        // The starting values lie outside any real range, so the first pixel sets each minimum and
        // maximum.
        double minDistance = 1e9, maxDistance = 0, minAngle = 1e9, maxAngle = -1e9;
        for (const auto& p : track)
        {
            ASSERT_EQ (base.getPixelAt (p.x, p.y).getARGB(), kTrackGrey);
            const double d = std::hypot (p.x - cx, p.y - kKnobCY);
            minDistance = std::min (minDistance, d);
            maxDistance = std::max (maxDistance, d);
            minAngle = std::min (minAngle, angleOf (p.x, p.y, cx));
            maxAngle = std::max (maxAngle, angleOf (p.x, p.y, cx));
        }

        // Every knob gets the same track, about 12.5 pixels thick.
        if (knob == 0)
            firstCount = track.size();
        // Knob 0's pixel count is the reference that the other three must match exactly.
        EXPECT_EQ (track.size(), firstCount);
        EXPECT_GE (minDistance, kTrackMinDistance);
        EXPECT_LE (maxDistance, kTrackMaxDistance);
        // Thickness is the outer minus the inner distance over all track pixels.
        EXPECT_NEAR (maxDistance - minDistance, 12.5, 1.0);

        // Open at the bottom, from 241.4 over the top to -61.4, with round
        // ends about ten degrees beyond.
        const double endDeg = (double) kStartDeg - (double) kSweepDeg;
        // With the comment's figures, endDeg is -61.4, so the round ends should reach about 251.4
        // and -71.4, each within 2 degrees.
        EXPECT_NEAR (maxAngle, kStartDeg + 10.0, 2.0);
        EXPECT_NEAR (minAngle, endDeg - 10.0, 2.0);

        // Unbroken: every degree of the sweep meets track on the mid radius.
        for (double deg = endDeg; deg <= kStartDeg; deg += 1.0)
        {
            // Each sample point is rounded to the nearest pixel on the mid radius; y subtracts the
            // sine because image y grows downward.
            const double a = deg * kPi / 180.0;
            const int x = (int) std::lround (cx + kTrackMidRadius * std::cos (a));
            const int y = (int) std::lround (kKnobCY - kTrackMidRadius * std::sin (a));
            // The first non-track pixel on the path stops the test and reports the degree where
            // the arc breaks.
            ASSERT_EQ (base.getPixelAt (x, y).getARGB(), kTrackGrey) << "gap at " << deg << " degrees";
        }
    }
}

TEST (ArtRules, ReadoutBandsAreBlack)
{
    const auto base = baseImage();
    // Each band runs from 12 pixels left of the knob centre to 14 right, exclusive, so it is 26
    // wide, and covers 7 rows from kReadoutTop; every pixel must be black.
    for (float cx : kKnobCX)
        EXPECT_TRUE (allPixels (base, juce::Rectangle<int>::leftTopRightBottom ((int) cx - 12, kReadoutTop, (int) cx + 14, kReadoutTop + 7), kBlack)) << cx;
}

TEST (ArtRules, RepeatsSegmentsFirstLitOthersDarkWithBlackGaps)
{
    const auto base = baseImage();
    // The black space between one segment and the next is the pitch minus the segment width.
    const int gap = kSegmentPitch - kFirstSegment.w;
    for (int n = 0; n < kNumSegments; ++n)
    {
        const auto cell = toJuce (kFirstSegment.translated (kSegmentPitch * n, 0));
        // Segment n is kFirstSegment moved right by n pitches. The first is filled peach and each
        // of the others dark grey, edge to edge.
        EXPECT_TRUE (allPixels (base, cell, n == 0 ? kPeach : kDarkGrey)) << "cell " << n;
        if (n < kNumSegments - 1)
        {
            // Each gap starts at the cell's exclusive right edge; the last cell has no gap after
            // it.
            EXPECT_TRUE (allPixels (base, cell.withX (cell.getRight()).withWidth (gap), kBlack)) << "gap after cell " << n;
        }
    }
}

TEST (ArtRules, ButtonsAreLitWithBlackLettering)
{
    const auto base = baseImage();
    struct Button { juce::Rectangle<int> face; juce::uint32 colour; };

    for (const auto& b : { Button { toJuce (kSyncFace), kSalmon }, Button { toJuce (kBypassFace), kOrange } })
    {
        // lit plus black covering the whole face means no third colour appears on it.
        const int lit = countPixels (base, b.face, b.colour);
        const int black = countPixels (base, b.face, kBlack);
        EXPECT_EQ (lit + black, b.face.getWidth() * b.face.getHeight()) << "only the face colour and black";
        // More than three quarters of the face is lit. Over 20 black pixels inside the face,
        // shrunk by 10 at each side and 8 at top and bottom, show lettering rather than only a
        // border.
        EXPECT_GT (lit, b.face.getWidth() * b.face.getHeight() * 3 / 4);
        EXPECT_GT (countPixels (base, b.face.reduced (10, 8), kBlack), 20) << "lettering";
    }

    // Around the faces, inside the two rectangles, and where they overlap: black.
    for (const auto& margin : { juce::Rectangle<int> (352, 246, 4, 29), juce::Rectangle<int> (429, 246, 5, 29),
                                juce::Rectangle<int> (507, 246, 4, 29), juce::Rectangle<int> (352, 246, 159, 1),
                                juce::Rectangle<int> (352, 274, 159, 1) })
        EXPECT_TRUE (allPixels (base, margin, kBlack)) << margin.toString();
}

TEST (ArtRules, MinusAndPlusAreExactlyTheirLilacSquares)
{
    const auto base = baseImage();
    for (const auto& r : { toJuce (kMinusRect), toJuce (kPlusRect) })
    {
        // Each square holds only lilac and black, with at least some black.
        EXPECT_EQ (countPixels (base, r, kLilac) + countPixels (base, r, kBlack), r.getWidth() * r.getHeight());
        EXPECT_GT (countPixels (base, r, kBlack), 0) << "the sign";
        // Growing the rectangle by one pixel on every side adds no lilac, so none lies just
        // outside it.
        EXPECT_EQ (countPixels (base, r.expanded (1), kLilac), countPixels (base, r, kLilac)) << "no lilac outside";
        // The top and bottom rows and the left and right columns are all lilac, a solid border
        // around the black sign.
        for (const auto& edge : { r.withHeight (1), r.withTrimmedTop (r.getHeight() - 1), r.withWidth (1), r.withTrimmedLeft (r.getWidth() - 1) })
            EXPECT_TRUE (allPixels (base, edge, kLilac));
    }
}

TEST (ArtRules, DotsAreFourOutlinedDiscsOnClear)
{
    const auto dots = dotsImage();
    for (int s = 0; s < 4; ++s)
    {
        SCOPED_TRACE ("dot " + std::to_string (s));
        // A 40 by 40 search area per dot, stepped 100 pixels right each time; dot 1 searches x
        // 220..259.
        const juce::Rectangle<int> area (120 + 100 * s, 175, 40, 40);
        juce::Rectangle<int> opaque;
        bool any = false;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = dots.getPixelAt (x, y);
                // Clear pixels are skipped; every other pixel must be fully opaque and either
                // black or that knob's colour.
                if (c.getAlpha() == 0)
                    continue;
                ASSERT_EQ (c.getAlpha(), 255);
                ASSERT_TRUE (c.getARGB() == kBlack || c.getARGB() == kKnobColours[(size_t) s]) << hex (c);
                // Grows the bounding box of opaque pixels; the flag makes the first one start the
                // box rather than being united with an empty rectangle.
                opaque = any ? opaque.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                any = true;
            }

        // The box must be x 133..144 and y 188..199, shifted 100 per dot, a 12 by 12 disc. On row
        // 193, column 133 is the black rim and column 138 the coloured fill.
        EXPECT_EQ (opaque, juce::Rectangle<int>::leftTopRightBottom (133 + 100 * s, 188, 145 + 100 * s, 200));
        EXPECT_EQ (dots.getPixelAt (133 + 100 * s, 193).getARGB(), kBlack) << "rim";
        EXPECT_EQ (dots.getPixelAt (138 + 100 * s, 193).getARGB(), kKnobColours[(size_t) s]) << "fill";
    }

    // Nothing else anywhere.
    int opaqueTotal = 0;
    // All opaque pixels are counted, then those in the four disc boxes; equal totals mean none lie
    // outside the discs.
    for (int y = 0; y < dots.getHeight(); ++y)
        for (int x = 0; x < dots.getWidth(); ++x)
            opaqueTotal += dots.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    int inDiscs = 0;
    for (int s = 0; s < 4; ++s)
        for (int y = 188; y <= 199; ++y)
            for (int x = 133 + 100 * s; x <= 144 + 100 * s; ++x)
                inDiscs += dots.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    EXPECT_EQ (opaqueTotal, inDiscs);
}

TEST (ArtRules, GlyphInkFillsEachBoxExactly)
{
    const auto strip = stripImage();
    // Marks each strip column that some glyph box covers, so ink outside every box can be found.
    std::vector<bool> inBox ((size_t) strip.getWidth(), false);

    auto columnHasInk = [&] (int x)
    {
        for (int r = 0; r < 7; ++r)
            if (strip.getPixelAt (x, r).getAlpha() > 128)
                return true;
        return false;
    };

    // Both glyph tables point into the same strip, so both are checked.
    std::vector<quorinfont::Glyph> glyphs (std::begin (quorinfont::kG), std::end (quorinfont::kG));
    glyphs.insert (glyphs.end(), std::begin (quorinfont::kLabelG), std::end (quorinfont::kLabelG));

    for (const auto& g : glyphs)
    {
        SCOPED_TRACE (std::string ("glyph ") + g.ch);
        // Ink in both end columns means the box has no blank margin and fits its drawing exactly.
        EXPECT_TRUE (columnHasInk (g.srcX)) << "left column of the box is blank";
        EXPECT_TRUE (columnHasInk (g.srcX + g.srcW - 1)) << "right column of the box is blank";
        for (int c = 0; c < g.srcW; ++c)
            inBox[(size_t) (g.srcX + c)] = true;
    }

    for (int x = 0; x < strip.getWidth(); ++x)
    {
        if (! inBox[(size_t) x])
        {
            EXPECT_FALSE (columnHasInk (x)) << "ink outside every glyph box, column " << x;
        }

        for (int r = 0; r < 7; ++r)
        {
            const auto c = strip.getPixelAt (x, r);
            // Every strip pixel is either fully clear (0) or opaque white, with no blended edge.
            EXPECT_TRUE (c.getARGB() == 0 || c.getARGB() == 0xffffffff) << "at " << x << "," << r << ": " << hex (c);
        }
    }
}

//==============================================================================
TEST (BinaryDataLookup, FindsEachResourceByNameWithItsSizeAndPadding)
{
    struct Case { const char* name; const char* data; int size; const char* file; };
    for (const auto& c : { Case { "base_png", BinaryData::base_png, BinaryData::base_pngSize, "base.png" },
                           Case { "dots_png", BinaryData::dots_png, BinaryData::dots_pngSize, "dots.png" },
                           Case { "d808_7px_png", BinaryData::d808_7px_png, BinaryData::d808_7px_pngSize, "d808_7px.png" } })
    {
        SCOPED_TRACE (c.name);
        // Set to -1 beforehand, so the check below proves the lookup wrote the size.
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.data);
        EXPECT_EQ (size, c.size);
        // Each resource starts with the 8-byte PNG signature.
        EXPECT_EQ (std::memcmp (c.data, "\x89PNG\r\n\x1a\n", 8), 0);
        // Two zero bytes follow each resource's data, at index size and size + 1.
        EXPECT_EQ (c.data[size], 0);
        EXPECT_EQ (c.data[size + 1], 0);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (c.name), c.file);
    }

    // The name list keeps this order, and originalFilenames lines up with it by index.
    EXPECT_STREQ (BinaryData::namedResourceList[0], "base_png");
    EXPECT_STREQ (BinaryData::namedResourceList[1], "dots_png");
    EXPECT_STREQ (BinaryData::namedResourceList[2], "d808_7px_png");
    EXPECT_STREQ (BinaryData::originalFilenames[2], "d808_7px.png");
}

TEST (BinaryDataLookup, UnknownEmptyAndNullNamesFindNothing)
{
    // Lookup is by exact, case-sensitive resource name, so a file name, an empty name, null and
    // the upper-case form all find nothing.
    for (const char* name : { "base.png", "", (const char*) nullptr, "BASE_PNG" })
    {
        // Set to 99 beforehand, so a failed lookup is shown to reset size to 0.
        int size = 99;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << (name ? name : "null");
        EXPECT_EQ (size, 0);
    }

    // The original-filename lookup also takes only the resource name, matched case-sensitively.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("DOTS_PNG"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("dots.png"), nullptr);
}
