// Writes QUORIN's panel images into a directory (resources/ by default):
//   make_art [output-directory]
#include "QuorinArt.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    // A relative directory is taken from the working directory.
    const std::string dir = argc > 1 ? argv[1] : "resources";

    for (const auto& file : quorin::artFiles())
    {
        const auto bytes = quorin::encodePng (file.draw());
        const auto path = dir + "/" + file.fileName;
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());

        // The stream's state after the write reports an open or write failure alike; the first
        // failure stops the run, leaving earlier files written.
        if (! out)
        {
            std::cerr << "make_art: cannot write " << path << "\n";
            return 1;
        }
        std::cout << path << " (" << bytes.size() << " bytes)\n";
    }
    return 0;
}
