#pragma once
// The canvas fuzz target and its seed writer share the environment: the recording renderer
// with the canvas classes registered and the textures the seed documents name.

#include "CanvasTestSupport.h"

namespace CanvasFuzz {

/// Texture resource IDs that the seed documents use and the environment provides.
inline const char* const Textures[] = {"fuzz/picture", "fuzz/paper"};

inline CanvasTest::Environment& environment()
{
    static CanvasTest::Environment* env = [] {
        auto* made = new CanvasTest::Environment();
        for (const char* id : Textures)
            made->texture(id, 8, 8);
        return made;
    }();
    return *env;
}

} // namespace CanvasFuzz
