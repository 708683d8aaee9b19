// zylcharmedia <output folder>: writes the character media (veskari skeleton, animations, part
// meshes and texture layers; the preview platform, its texture and the two creatures) under the
// output folder, in the layout of the media tree.
#include <cstdio>
#include <exception>
#include <string>

#include "CharacterMedia.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zylcharmedia <output folder>\n");
        return 2;
    }
    try {
        const auto written = CharacterMedia::writeAll(argv[1]);
        std::printf("wrote %zu character media files into %s\n", written.size(), argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zylcharmedia: %s\n", error.what());
        return 1;
    }
    return 0;
}
