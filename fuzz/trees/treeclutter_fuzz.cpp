// The clutter stream of generator files: read, then write again.
#include <cstdint>

#include "FuzzEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylTrees/TreeBranchDefClutter.h"

// Builds the shared environment once, before libFuzzer passes the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterTreeFuzzEnvironment();
    return 0;
}

namespace {

// Writing follows only a read that did not throw. The clutter and both streams are gone when this
// returns, so the cleanup after it finds nothing held by them.
void readInput(const uint8_t* data, size_t size)
{
    using namespace ZylTrees;
    ZylEngine::Tools::RefPointer<TreeBranchDefClutter> clutter(new TreeBranchDefClutter());
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> stream(
            new ZylEngine::IO::MemoryStream(data, long(size)));
        clutter->readStream(*stream);
        ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> out(new ZylEngine::IO::MemoryStream());
        clutter->writeStream(*out);
    } catch (const ZylEngine::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readInput(data, size);
    // Runs after refused input too, since readInput() lets no engine exception out.
    cleanUpAfterTreeFuzzInput();
    return 0;
}
