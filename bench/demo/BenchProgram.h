// The character program as the benchmarks run it in-process: made on the built archive, and
// ended together with SDL's video before the benchmark's private X server stops. SDL keeps its
// X connection for the whole process once its video is up; a server that goes away under it
// ends the process with Xlib's "fatal IO error" and status 1, after the results are printed.
// Every benchmark also stops with a message when the work it times went wrong (`check`).
#pragma once

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"

namespace DemoBench {

/// The program on the archive the build packed; initialised by the caller after its options.
inline SerkalaCharacterDemo::SerkalaCharacterDemo* makeProgram()
{
    auto* application = new SerkalaCharacterDemo::SerkalaCharacterDemo();
    application->setMediaArchivePath(ZYL_BENCH_BIN_DIR "/SerkalaCharacterDemo.data");
    return application;
}

/// Pops the program's states, shuts it down and deletes it, then ends SDL: the last step before
/// the private X server goes.
inline void endProgram(SerkalaCharacterDemo::SerkalaCharacterDemo*& application)
{
    if (application) {
        application->getStateManager().popAllStates();
        application->shutdown();
        delete application;
        application = nullptr;
    }
    SDL_Quit();
}

/// Stops the benchmark with the message when the timed work went wrong: a figure of work not
/// done is no figure.
inline void check(bool done, const std::string& message)
{
    if (!done)
        throw std::runtime_error("the timed work went wrong: " + message);
}

} // namespace DemoBench
