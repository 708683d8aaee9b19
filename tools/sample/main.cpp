// A small application of the engine, run by scripts/run.sh until the program exists.
#include "ZylEngine/Tools/RefPointer.h"

#include <cstdio>

int main()
{
    struct Hello : ZylEngine::Base::RefCounted {};
    ZylEngine::Tools::RefPointer<Hello> hello(new Hello);
    std::printf("ZylEngine sample: %u reference(s)\n", hello->getReferenceCount());
    return 0;
}
