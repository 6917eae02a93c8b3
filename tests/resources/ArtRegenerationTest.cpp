// The committed images are exactly what tools/make_art draws: regenerate them
// in memory and compare bytes with resources/ and with the embedded copies.

#include "../../tools/QuorinArt.h"

#include "BinaryData.h"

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
