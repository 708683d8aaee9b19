// The character-creation program: a thin entry point over the program's library.
//   SerkalaCharacterDemo [--frames N] [--screenshot FILE] [--page-screenshots FOLDER] [--log-frames]
// --frames N quits through the normal shutdown after N frames (saving the screenshot of the
// last one first); such a scripted run reports an error box on stderr instead of a dialog, logs
// where its buttons are, and with --page-screenshots keeps a picture of each creation page;
// --log-frames logs the number of every frame.
#include <cstdio>
#include <string>

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"

int main(int argc, char** argv)
{
    SerkalaCharacterDemo::ProgramOptions options;
    std::string error;
    if (!SerkalaCharacterDemo::parseProgramOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "SerkalaCharacterDemo: %s\nusage: SerkalaCharacterDemo [--frames N] [--screenshot FILE] [--page-screenshots FOLDER] [--log-frames]\n",
                     error.c_str());
        return 2;
    }
    return SerkalaCharacterDemo::runProgram(options);
}
