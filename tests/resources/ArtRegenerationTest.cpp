// The committed images are exactly what tools/make_art draws: regenerate them
// in memory and compare bytes with resources/ and with the embedded copies.

#include "BinaryData.h"
#include "PixelFont.h"
#include "QuorinArt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
std::vector<unsigned char> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::vector<unsigned char> embedded (const char* fileName)
{
    int size = 0;
    std::string name (fileName);
    name[name.rfind ('.')] = '_';
    const auto* data = reinterpret_cast<const unsigned char*> (BinaryData::getNamedResource (name.c_str(), size));
    return { data, data + size };
}
} // namespace

TEST (ArtRegeneration, GeneratorRedrawsTheCommittedImagesByteForByte)
{
    for (const auto& file : quorin::artFiles())
    {
        SCOPED_TRACE (file.fileName);
        const auto drawn = quorin::encodePng (file.draw());
        const auto committed = readFile (std::string (QUORIN_SOURCE_DIR) + "/resources/" + file.fileName);

        ASSERT_FALSE (committed.empty());
        EXPECT_TRUE (drawn == committed) << "resources/" << file.fileName << " differs from what tools/make_art draws ("
                                         << drawn.size() << " vs " << committed.size() << " bytes); run scripts/make-art";
        EXPECT_TRUE (embedded (file.fileName) == committed) << "the build embeds a stale copy";
    }
}

// Every glyph box of the font holds the alphabet's drawing of its character,
// so a table entry cannot point at a neighbour's box.
TEST (ArtRegeneration, EachGlyphBoxHoldsItsCharacter)
{
    const auto strip = quorin::drawGlyphStrip();
    std::vector<quorinfont::Glyph> glyphs (std::begin (quorinfont::kG), std::end (quorinfont::kG));
    glyphs.insert (glyphs.end(), std::begin (quorinfont::kLabelG), std::end (quorinfont::kLabelG));

    for (const auto& g : glyphs)
    {
        SCOPED_TRACE (std::string ("glyph ") + g.ch);
        const auto& rows = quorin::glyphRows (g.ch);
        ASSERT_EQ (rows.size(), (size_t) quorinfont::kGlyphRows);
        ASSERT_EQ (rows.front().size(), (size_t) g.srcW);

        for (int r = 0; r < quorinfont::kGlyphRows; ++r)
            for (int c = 0; c < g.srcW; ++c)
                EXPECT_EQ (strip.at (g.srcX + c, r) == quorin::kInkWhite, rows[(size_t) r][(size_t) c] == '#') << "row " << r << ", column " << c;
    }
}
