#pragma once
// The formats this layer knows: their memory layout and OpenGL form.

#include <cstddef>
#include <cstdint>

#include "GLFunctions.h"
#include "ZylD3D9/D3D9.h"

namespace ZylD3D9 {

struct FormatInfo {
  D3DFORMAT format;
  GLenum internalFormat;
  GLenum glFormat;  // upload / read-back format (0 for compressed)
  GLenum glType;
  uint32_t bytes;   // per pixel, or per 4x4 block when compressed
  bool compressed;
  bool texture;       // sampled texture
  bool renderTarget;  // colour render target
  bool depth;
  bool stencil;
  GLint swizzle[4];
  bool opaqueAlpha;   // X8R8G8B8: read-back gives 0xFF in the fourth byte
};

const FormatInfo* findFormat(D3DFORMAT format);

// Bytes of one row of pixels (or of 4x4 blocks), rows (or block rows), and a whole level.
uint32_t rowPitch(const FormatInfo& info, uint32_t width);
uint32_t rowCount(const FormatInfo& info, uint32_t height);
size_t levelBytes(const FormatInfo& info, uint32_t width, uint32_t height);
uint32_t mipExtent(uint32_t size, uint32_t level);
uint32_t fullMipCount(uint32_t width, uint32_t height, uint32_t depth = 1);

// Texture / surface / depth checks of CheckDeviceFormat, by the table alone.
bool formatSupported(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type);

// Converts one pixel between uncompressed formats through float RGBA.
bool readPixel(const FormatInfo& info, const uint8_t* pixel, float rgba[4]);
bool writePixel(const FormatInfo& info, uint8_t* pixel, const float rgba[4]);

}  // namespace ZylD3D9
