// Layout and drawing of the readout font.

#include "PixelFont.h"
#include "support/PanelImages.h"

#include <gtest/gtest.h>

using namespace quorin;

namespace
{
// Glyphs are 7 rows tall, so with their top at row 2 they occupy rows 2..8 of the 11-row test
// image.
constexpr int kTop = 2;
const juce::Colour kInk (0xffff9900);

// A glyph and the first and last destination columns it should occupy, both inclusive.
struct Placed { char ch; int from, to; };

juce::Image blank (juce::Colour fill = juce::Colours::black)
{
    // The test image is as wide as the panel, so the readout centres used below land at their real
    // columns.
    juce::Image img (juce::Image::ARGB, 528, 11, false);
    img.clear (img.getBounds(), fill);
    return img;
}

juce::Image drawn (const juce::String& text, float centreX, juce::Colour fill = juce::Colours::black)
{
    auto img = blank (fill);
    quorinfont::drawText (img, stripImage(), text, centreX, kTop, kInk);
    return img;
}

// The strip's ink for each glyph, copied to the given columns by hand.
juce::Image expected (const std::vector<Placed>& glyphs, juce::Colour fill = juce::Colours::black)
{
    const auto strip = stripImage();
    auto img = blank (fill);

    for (const auto& p : glyphs)
    {
        const auto* g = quorinfont::findGlyph (p.ch);
        EXPECT_NE (g, nullptr);
        // The column span must equal the glyph's width in the strip; for example '%' at 159..164
        // is 6 columns.
        EXPECT_EQ (p.to - p.from + 1, g->srcW) << p.ch;

        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < g->srcW; ++c)
                if (strip.getPixelAt (g->srcX + c, r).getAlpha() > 128)
                    img.setPixelAt (p.from + c, kTop + r, kInk);
    }
    return img;
}
} // namespace

TEST (PixelFont, LaysOutTheReadoutsAtTheirColumns)
{
    struct Case { const char* text; float centre; std::vector<Placed> glyphs; };
    // Glyphs are separated by one blank column. "50%" spans 5 + 1 + 5 + 1 + 6 = 18 columns, from
    // 147 to 164, whose midpoint is the given centre of 155.5.
    const Case cases[] {
        { "50%", 155.5f, { { '5', 147, 151 }, { '0', 153, 157 }, { '%', 159, 164 } } },
        { "100%", 155.5f, { { '1', 145, 147 }, { '0', 149, 153 }, { '0', 155, 159 }, { '%', 161, 166 } } },
        { "5.6K", 255.5f, { { '5', 245, 249 }, { '.', 251, 252 }, { '6', 254, 258 }, { 'K', 260, 265 } } },
        { "1/16.", 255.5f, { { '1', 245, 247 }, { '/', 249, 251 }, { '1', 254, 256 }, { '6', 258, 262 }, { '.', 264, 265 } } },
        { "-12", 355.5f, { { '-', 348, 351 }, { '1', 354, 356 }, { '2', 358, 362 } } },
        { "OFF", 455.5f, { { 'O', 447, 452 }, { 'F', 454, 458 }, { 'F', 460, 464 } } },
        // An even extent rounds its origin up.
        { "0%", 155.5f, { { '0', 150, 154 }, { '%', 156, 161 } } },
        // A leading 1 shifts the measured extent by its offset.
        { "1", 155.5f, { { '1', 154, 156 } } },
        // Bytes without a glyph take no room.
        { "5 %", 155.5f, { { '5', 150, 154 }, { '%', 156, 161 } } },
        { "+12", 355.5f, { { '+', 348, 352 }, { '1', 355, 357 }, { '2', 359, 363 } } },
        { "1/4.", 255.5f, { { '1', 248, 250 }, { '/', 252, 254 }, { '4', 256, 260 }, { '.', 262, 263 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describeDifference (drawn (c.text, c.centre), expected (c.glyphs)), "") << '"' << c.text << '"';
}

TEST (PixelFont, TextWithoutKnownGlyphsDrawsNothing)
{
    for (const char* text : { "", " ", "abc", "x y" })
        EXPECT_EQ (describeDifference (drawn (text, 155.5f), blank()), "") << '"' << text << '"';
}

TEST (PixelFont, OnlyInkChangesTheDestination)
{
    // Whatever lies between the strokes stays as it was.
    const juce::Colour under (0xff123456);
    // Drawn on a coloured fill, every non-ink pixel must keep that fill.
    EXPECT_EQ (describeDifference (drawn ("88%", 155.5f, under),
                                   expected ({ { '8', 147, 151 }, { '8', 153, 157 }, { '%', 159, 164 } }, under)), "");
}

TEST (PixelFont, TextPastTheImageEdgesIsClipped)
{
    // "100%" spans 23 columns; centred on either edge about half of it lands.
    const auto left = drawn ("100%", 0.0f);
    const auto right = drawn ("100%", 527.0f);
    const auto full = drawn ("100%", 264.0f);

    auto inked = [] (const juce::Image& img)
    {
        int n = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                n += img.getPixelAt (x, y) == kInk ? 1 : 0;
        return n;
    };

    EXPECT_GT (inked (left), 0);
    EXPECT_LT (inked (left), inked (full));
    EXPECT_GT (inked (right), 0);
    EXPECT_LT (inked (right), inked (full));

    // Drawing from an empty strip draws nothing and does not fail.
    auto img = blank();
    // A null juce::Image as the strip has no pixels to copy.
    quorinfont::drawText (img, juce::Image(), "50%", 155.5f, kTop, kInk);
    EXPECT_EQ (describeDifference (img, blank()), "");
}

TEST (PixelFont, FindGlyphMatchesSingleBytes)
{
    for (const auto& g : quorinfont::kG)
        EXPECT_EQ (quorinfont::findGlyph (g.ch), &g);

    for (char c : { ' ', 'k', 'o', 'f', 'A', ',', '\0' })
        EXPECT_EQ (quorinfont::findGlyph (c), nullptr) << (int) c;
}
