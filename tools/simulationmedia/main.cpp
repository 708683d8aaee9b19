// zyl-simulationmedia <folder> [<server fixture folder>]: writes the character's data media
// under the folder, and the server's test fixture under the second folder when one is given.
#include <string>
#include <vector>

#include "SimulationMedia.h"
#include "ZylTool/EngineErrors.h"

const char* const Usage =
    "zyl-simulationmedia <output folder> [<server fixture folder>]\n"
    "  writes the game's data media under the output folder (character templates, creation\n"
    "  constants and texts), and the simulation server's test fixture under the second folder\n"
    "  when one is given. Folders are created when missing; files of the same names are replaced.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-simulationmedia", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        const std::vector<std::string> args = arguments.positional(1, 2);
        SimulationMedia::writeAll(args[0]);
        if (args.size() == 2)
            SimulationMedia::writeServerFixture(args[1]);
        tool.summary("simulation media written to " + args[0] + (args.size() == 2 ? " and " + args[1] : "") +
                     " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
