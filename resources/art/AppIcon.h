#pragma once

// QUORIN's application icon, in the panel's pixel style: a 16 x 16 drawing in
// the panel's colours (the orange frame elbow, a lilac block, the peach Q of
// the logo and a salmon bar), scaled up by whole numbers so every size stays
// sharp, and the same grid as SVG squares.

#include "QuorinArt.h"

#include <sstream>
#include <string>
#include <vector>

namespace quorin
{
constexpr int kIconGrid = 16;
// Whole multiples of the grid only: 16, 32, 48, 64, 128 and 256 pixels.
constexpr int kIconScales[] = { 1, 2, 3, 4, 8, 16 };

// '.' clear, 'k' black, 'o' orange, 'l' lilac, 'p' peach, 's' salmon.
inline const std::vector<std::string>& iconRows()
{
    static const std::vector<std::string> rows {
        ".kkkkkkkkkkkkkk.",
        "kooooooooookllkk",
        "kooooooooookllkk",
        "kookkkkkkkkkkkkk",
        "kookkkppppkkkkkk",
        "kookkppkkppkkkkk",
        "kookkppkkppkkkkk",
        "kookkppkkppkkkkk",
        "kookkppkkppkkkkk",
        "kookkppkpppkkkkk",
        "kookkkpppppkkkkk",
        "kllkkkkkkkppkkkk",
        "kllkkkkkkkkkkkkk",
        "kllkksssssssskkk",
        "kkkkkkkkkkkkkkkk",
        ".kkkkkkkkkkkkkk.",
    };
    return rows;
}

inline std::uint32_t iconColour (char key)
{
    switch (key)
    {
        case 'k': return kBlack;
        case 'o': return kOrange;
        case 'l': return kLilac;
        case 'p': return kPeach;
        case 's': return kSalmon;
        default:  return kClearBlack;
    }
}

inline ArtImage drawAppIcon (int scale)
{
    ArtImage img (kIconGrid * scale, kIconGrid * scale, kClearBlack);
    const auto& rows = iconRows();
    for (int y = 0; y < kIconGrid; ++y)
        for (int x = 0; x < kIconGrid; ++x)
            img.fillRect (x * scale, y * scale, (x + 1) * scale - 1, (y + 1) * scale - 1, iconColour (rows[(size_t) y][(size_t) x]));
    return img;
}

inline std::string appIconSvg()
{
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 16 16\""
           " shape-rendering=\"crispEdges\">\n";
    const auto& rows = iconRows();
    for (int y = 0; y < kIconGrid; ++y)
        for (int x = 0; x < kIconGrid; ++x)
        {
            const auto colour = iconColour (rows[(size_t) y][(size_t) x]);
            if ((colour >> 24) == 0)
                continue;
            char hex[8];
            std::snprintf (hex, sizeof (hex), "#%06x", (unsigned) (colour & 0xffffff));
            svg << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"1\" height=\"1\" fill=\"" << hex << "\"/>\n";
        }
    svg << "</svg>\n";
    return svg.str();
}
} // namespace quorin
