// The character-creation program: a thin entry point over the program's library.
//   SerkalaCharacterDemo [--frames N] [--screenshot FILE] [--page-screenshots FOLDER] [--log-frames]
// --frames N quits through the normal shutdown after N frames (saving the screenshot of the
// last one first); such a scripted run reports an error box on stderr instead of a dialog, logs
// where its buttons are, and with --page-screenshots keeps a picture of each creation page;
// --log-frames logs the number of every frame.
#include <cstdio>
#include <string>

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"

namespace {
const char* const Usage =
    "usage: SerkalaCharacterDemo [--frames N] [--screenshot FILE] [--page-screenshots FOLDER] [--log-frames]\n"
    "  With no options the program runs until its window is closed. The options are for scripted runs:\n"
    "  --frames N                 quit through the normal shutdown after N frames, 1 to 10000000\n"
    "  --screenshot FILE          save the last frame to FILE (implies --frames 60 when none is given)\n"
    "  --page-screenshots FOLDER  keep a picture of each creation page in FOLDER\n"
    "  --log-frames               log the number of every frame\n"
    "  -h, --help                 this text\n";
} // namespace

int main(int argc, char** argv)
{
    SerkalaCharacterDemo::ProgramOptions options;
    std::string error;
    if (!SerkalaCharacterDemo::parseProgramOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "SerkalaCharacterDemo: %s\n%s", error.c_str(), Usage);
        return 2;
    }
    if (options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    return SerkalaCharacterDemo::runProgram(options);
}
