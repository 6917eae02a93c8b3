/*
 * Decodes the images embedded in BinaryData, compares two images pixel by pixel, and checks a
 * rendered image against a PNG snapshot under QUORIN_GOLDEN_DIR. compareWithGolden loads the
 * snapshot and passes it to describeDifference, which returns an empty string on a match or a
 * single line giving the count, the bounding box, the panel regions touched (named by regionName)
 * and the first differing pixel. With QUORIN_UPDATE_GOLDEN=1 the comparison becomes a write of the
 * snapshot.
 */
#pragma once

// Image helpers for the panel tests: decoding the embedded images, comparing
// images with a readable account of what differs, and golden snapshots.

#include "BinaryData.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <string>

namespace quorin
{
// On undecodable data JUCE gives back an invalid Image rather than throwing, so callers see the
// failure through isValid.
inline juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

inline juce::Image baseImage() { return decode (BinaryData::base_png, BinaryData::base_pngSize); }
inline juce::Image dotsImage() { return decode (BinaryData::dots_png, BinaryData::dots_pngSize); }
inline juce::Image stripImage() { return decode (BinaryData::d808_7px_png, BinaryData::d808_7px_pngSize); }

inline juce::uint32 argb (juce::Colour c) { return c.getARGB(); }

// Padding to eight digits keeps a leading zero alpha visible, so 0x00ff0000 prints as "00ff0000"
// and not "ff0000".
inline juce::String hex (juce::Colour c) { return juce::String::toHexString ((int) c.getARGB()).paddedLeft ('0', 8); }

// The panel region a pixel belongs to, for failure messages.
inline juce::String regionName (int x, int y)
{
    // Four knobs, each 93 pixels square, on a 100 pixel pitch; for x=315, y=150 only i=2 matches
    // (309..401), giving "SPEED knob".
    for (int i = 0; i < 4; ++i)
        if (x >= 109 + 100 * i && x <= 201 + 100 * i && y >= 105 && y <= 197)
            return juce::StringArray { "MIX", "CLOCK", "SPEED", "VOLUME" }[i] + " knob";

    if (y >= 246 && y <= 274)
    {
        // SYNC and BYPASS share columns 430..432, so SYNC is tested first and those columns are
        // reported as the overlap.
        if (x >= 352 && x <= 432) return x >= 430 ? "SYNC/BYPASS overlap" : "SYNC button";
        if (x >= 430 && x <= 510) return "BYPASS button";
        // The segments range lies inside the minus/plus range, so it has to be tested before it.
        if (x >= 208 && x <= 317) return "REPEATS segments";
        if (x >= 174 && x <= 350) return "REPEATS minus/plus";
    }
    return "decoration";
}

// Empty when equal; otherwise how many pixels differ, where, and the first one.
inline std::string describeDifference (const juce::Image& actual, const juce::Image& expected)
{
    // A size mismatch is reported on its own; pixels are compared only when the bounds agree.
    if (actual.getBounds() != expected.getBounds())
        return "size " + std::to_string (actual.getWidth()) + "x" + std::to_string (actual.getHeight())
               + ", expected " + std::to_string (expected.getWidth()) + "x" + std::to_string (expected.getHeight());

    int count = 0;
    juce::Rectangle<int> box;
    juce::StringArray regions;
    juce::String first;

    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            if (a.getARGB() == e.getARGB())
                continue;

            // Rows are scanned outermost, so the first pixel recorded is the topmost, then the
            // leftmost, difference.
            if (count++ == 0)
            {
                box = { x, y, 1, 1 };
                first = "(" + juce::String (x) + "," + juce::String (y) + ") is " + hex (a) + ", expected " + hex (e);
            }
            // getRight and getBottom are exclusive, hence the -1 when printed; pixels at (3,5) and
            // (7,2) give x 3..7, y 2..5.
            box = box.getUnion ({ x, y, 1, 1 });
            regions.addIfNotAlreadyThere (regionName (x, y));
        }

    if (count == 0)
        return {};

    return (juce::String (count) + " pixels differ in x " + juce::String (box.getX()) + ".." + juce::String (box.getRight() - 1)
            + ", y " + juce::String (box.getY()) + ".." + juce::String (box.getBottom() - 1) + " [" + regions.joinIntoString (", ")
            + "]; first: " + first).toStdString();
}

// Compares with tests/golden/<name>.png. With QUORIN_UPDATE_GOLDEN=1 in the
// environment the snapshot is written instead and the comparison passes.
inline std::string compareWithGolden (const juce::Image& actual, const juce::String& name)
{
    const juce::File file = juce::File (QUORIN_GOLDEN_DIR).getChildFile (name + ".png");

    if (const char* update = std::getenv ("QUORIN_UPDATE_GOLDEN"); update != nullptr && juce::String (update) == "1")
    {
        // FileOutputStream appends to an existing file, so the old snapshot is deleted first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (actual, out);
        // An empty result counts as a pass to the caller.
        return {};
    }

    const auto expected = juce::ImageFileFormat::loadFrom (file);
    // A missing and an undecodable snapshot both produce this message.
    if (! expected.isValid())
        return ("no golden snapshot " + file.getFullPathName() + " (run with QUORIN_UPDATE_GOLDEN=1 to write it)").toStdString();

    const auto diff = describeDifference (actual, expected);
    return diff.empty() ? diff
                        : name.toStdString() + ": " + diff
                              + " (if the change is intended, rerun with QUORIN_UPDATE_GOLDEN=1 and review tests/golden/)";
}
} // namespace quorin
