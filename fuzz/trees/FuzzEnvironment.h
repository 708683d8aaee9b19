#pragma once

#include "TreeBuilder.h"

/// Made on first use, so it goes before the recording renderer's own tables at exit.
inline void enterTreeFuzzEnvironment()
{
    static TreeBuilder::BuildEnvironment environment(ZYL_TEST_SOURCE_DIR "/media", ZYL_TEST_BINARY_DIR "/generated-media");
}
