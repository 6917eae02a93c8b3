// Writes QUORIN's application icon into an XDG icon theme folder:
//   make_icon <folder> <icon-name>
// giving <folder>/<n>x<n>/apps/<icon-name>.png for each size and
// <folder>/scalable/apps/<icon-name>.svg (scripts/install installs them).
#include "AppIcon.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace
{
bool writeFile (const std::filesystem::path& path, const void* data, std::size_t size)
{
    // Creates the size or scalable folder and its apps folder first, since the stream does not
    // create them.
    std::filesystem::create_directories (path.parent_path());
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (static_cast<const char*> (data), (std::streamsize) size);
    if (! out)
        std::cerr << "make_icon: cannot write " << path << "\n";
    // The stream's state after the write reports a failed open as well as a failed write.
    return (bool) out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: make_icon <folder> <icon-name>\n";
        return 2;
    }

    const std::filesystem::path folder = argv[1];
    const std::string name = argv[2];

    for (const int scale : quorin::kIconScales)
    {
        // The folder name is the pixel size, kIconGrid times the scale: with a grid of 16 and
        // scale 2 it is "32x32".
        const auto size = std::to_string (quorin::kIconGrid * scale);
        const auto png = quorin::encodePng (quorin::drawAppIcon (scale));
        // The first PNG that cannot be written ends the run with exit 1.
        if (! writeFile (folder / (size + "x" + size) / "apps" / (name + ".png"), png.data(), png.size()))
            return 1;
    }

    const auto svg = quorin::appIconSvg();
    // The SVG is written only after every PNG succeeded.
    return writeFile (folder / "scalable" / "apps" / (name + ".svg"), svg.data(), svg.size()) ? 0 : 1;
}
