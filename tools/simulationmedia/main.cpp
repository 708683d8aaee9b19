// serkala-simulationmedia <folder> [<server fixture folder>]: writes the character's data media
// under the folder, and the server's test fixture under the second folder when one is given.
#include <cstdio>
#include <exception>

#include "SimulationMedia.h"
#include "ZylEngine/Exception.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: serkala-simulationmedia <output folder> [<server fixture folder>]\n");
        return 2;
    }
    try {
        SimulationMedia::writeAll(argv[1]);
        if (argc == 3)
            SimulationMedia::writeServerFixture(argv[2]);
    } catch (const ZylEngine::Exception& error) {
        std::fprintf(stderr, "serkala-simulationmedia: %s\n", error.getMessage().c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "serkala-simulationmedia: %s\n", error.what());
        return 1;
    }
    return 0;
}
