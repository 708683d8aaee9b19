/*
 * Defines the OpenGL function pointers from the ZYL_GL_FUNCTIONS list and fills them through a
 * lookup supplied by the caller; they are null until load has run.
 */
#include "GLFunctions.h"

#include <cstdio>

namespace ZylD3D9::GL {
#define ZYL_GL_DEFINE(type, name) type name = nullptr;
ZYL_GL_FUNCTIONS(ZYL_GL_DEFINE)
#undef ZYL_GL_DEFINE

namespace {
bool sLoaded = false;
}

bool load(void* (*getProcAddress)(const char*)) {
  if (sLoaded) return true;
  bool ok = true;
#define ZYL_GL_LOAD(type, name)                                      \
  name = reinterpret_cast<type>(getProcAddress(#name));              \
  if (!name) {                                                       \
    std::fprintf(stderr, "ZylD3D9: OpenGL entry point %s missing\n", #name); \
    ok = false;                                                      \
  }
  ZYL_GL_FUNCTIONS(ZYL_GL_LOAD)
#undef ZYL_GL_LOAD
  sLoaded = ok;
  // A failed pass leaves sLoaded false, so the next call looks up the whole list again.
  return ok;
}

bool isLoaded() { return sLoaded; }
}  // namespace ZylD3D9::GL
