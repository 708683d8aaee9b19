// zyl-charmedia <output folder>: writes the character media (veskari skeleton, animations, part
// meshes and texture layers; the preview platform, its texture and the two creatures) under the
// output folder, in the layout of the media tree.
#include <string>
#include <vector>

#include "CharacterMedia.h"
#include "ZylTool/EngineErrors.h"

const char* const Usage =
    "zyl-charmedia <output folder>\n"
    "  writes the character media under the folder, in the layout of the media tree: the veskari\n"
    "  skeleton and animations, part meshes and texture layers, the preview platform with its\n"
    "  texture, and the two creatures. The folder is created when missing; files of the same\n"
    "  names are replaced.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-charmedia", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        const std::vector<std::string> args = arguments.positional(1, 1);
        const auto written = CharacterMedia::writeAll(args[0]);
        tool.summary(std::to_string(written.size()) + " character media files written to " + args[0] + " in " +
                     ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
