/*
 * Looks up Direct3D formats in one constant table and answers from it: the OpenGL form, the size
 * of a row or mip level, and whether a use is allowed. Callers find an entry with findFormat and
 * pass it to the size and pixel functions, which read its fields instead of searching again. Pixel
 * conversion passes through four floats in RGBA order, with small helpers for half floats and
 * normalised integers. The table is constant and no function here calls OpenGL, so the results
 * depend on the arguments alone.
 */
#include "Formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZylD3D9 {
namespace {

constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;

// Columns follow the field order of FormatInfo. The swizzle makes single-channel storage read as
// D3D9 expects: A8 sits in GL_R8, and {ZERO, ZERO, ZERO, R} returns (0, 0, 0, a) to the shader.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, true, true, false, false, {R, G, B, A}, false},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, true, true, false, false, {R, G, B, ONE}, true},
    {D3DFMT_A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, true, true, false, false,
     {R, G, B, A}, false},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, true, true, false, false, {R, G, B, A},
     false},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, true, true, false, false, {R, G, B, A}, false},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, false, true, true, false, false, {R, ONE, ONE, ONE}, false},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, true, true, false, false, {R, ONE, ONE, ONE}, false},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, true, false, false, false, {ZERO, ZERO, ZERO, R}, false},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, true, false, false, false, {R, R, R, ONE}, false},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true, true, false, false, false, {R, G, B, A}, false},
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, true, false, false, false, {R, G, B, A}, false},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, true, false, false, false, {R, G, B, A}, false},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, true, false, false, false, {R, G, B, A}, false},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, true, false, false, false, {R, G, B, A}, false},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, false, false, true, true,
     {R, G, B, A}, false},
    {D3DFMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false, true, false, true, false,
     {R, R, R, ONE}, false},
    {D3DFMT_D32, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, false, false, true, false,
     {R, R, R, ONE}, false},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true, false, true, false,
     {R, R, R, ONE}, false},
};

// Worked case: 0x3C00 has exponent 15 and mantissa 0, so the result is 1024 * 2^(15 - 25) = 1.0.
float halfToFloat(uint16_t h) {
  const uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
  float value;
  // Exponent 0 has no implied leading bit, so the mantissa counts units of 2^-24; zero falls out
  // of the same formula.
  if (exponent == 0)
    value = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31)
    value = mantissa ? NAN : INFINITY;
  else
    value = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
  return sign ? -value : value;
}

// Worked case: 1.0 splits into m = 0.5 and exponent = 1, so mantissa = 1024 and e = 15, which
// packs to 0x3C00.
uint16_t floatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const uint32_t sign = (bits >> 16) & 0x8000;
  if (std::isnan(f)) return static_cast<uint16_t>(sign | 0x7E00);
  const float a = std::fabs(f);
  // 65520 is halfway between 65504, the largest finite half, and 65536, so from here on rounding
  // gives infinity.
  if (a >= 65520.0f) return static_cast<uint16_t>(sign | 0x7C00);
  if (a < std::ldexp(1.0f, -24)) return static_cast<uint16_t>(sign);
  int exponent;
  const float m = std::frexp(a, &exponent);  // a = m * 2^exponent, m in [0.5, 1)
  if (exponent < -13) {                        // subnormal half
    // If this rounds up to 1024, the bits are 0x0400, the smallest normal half, so the carry needs
    // no case of its own.
    const uint32_t mantissa = static_cast<uint32_t>(std::lround(std::ldexp(a, 24)));
    return static_cast<uint16_t>(sign | mantissa);
  }
  uint32_t mantissa = static_cast<uint32_t>(std::lround(std::ldexp(m, 11)));  // 1024..2048
  int e = exponent + 14;
  // Rounding can reach the next power of two; the mantissa then restarts at 1024 and the exponent
  // takes the carry.
  if (mantissa == 2048) {
    mantissa = 1024;
    ++e;
  }
  if (e >= 31) return static_cast<uint16_t>(sign | 0x7C00);
  return static_cast<uint16_t>(sign | (static_cast<uint32_t>(e) << 10) | (mantissa & 1023));
}

uint32_t toUnorm(float v, uint32_t max) {
  const float c = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
  return static_cast<uint32_t>(std::lround(c * static_cast<float>(max)));
}

}  // namespace

// The pointer leads into the static table, so it stays valid and must not be freed. An unknown
// format gives null.
const FormatInfo* findFormat(D3DFORMAT format) {
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return &info;
  return nullptr;
}

// Rows carry no padding. A DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2 blocks, or 16 bytes; the
// same width in A8R8G8B8 takes 20.
uint32_t rowPitch(const FormatInfo& info, uint32_t width) {
  return info.compressed ? std::max(1u, (width + 3) / 4) * info.bytes : width * info.bytes;
}

uint32_t rowCount(const FormatInfo& info, uint32_t height) {
  return info.compressed ? std::max(1u, (height + 3) / 4) : height;
}

// Covers one depth slice; volume callers multiply by the depth. The cast comes before the product
// so that it is not computed in 32 bits.
size_t levelBytes(const FormatInfo& info, uint32_t width, uint32_t height) {
  return static_cast<size_t>(rowPitch(info, width)) * rowCount(info, height);
}

// Shifting a 32-bit value by 32 or more is undefined, hence the level test. Size 5 gives 2 at
// level 1 and stays at 1 from level 2.
uint32_t mipExtent(uint32_t size, uint32_t level) { return std::max(1u, level >= 32 ? 1u : size >> level); }

// A 256x64 texture gives 9: eight halvings of the larger side, plus level 0.
uint32_t fullMipCount(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t largest = std::max({width, height, depth, 1u}), count = 1;
  while (largest > 1) {
    largest >>= 1;
    ++count;
  }
  return count;
}

bool formatSupported(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type) {
  const FormatInfo* info = findFormat(format);
  if (!info) return false;
  if (usage & D3DUSAGE_DEPTHSTENCIL) {
    if (!info->depth) return false;
    return type == D3DRTYPE_SURFACE || (type == D3DRTYPE_TEXTURE && info->texture);
  }
  // Depth formats pass only through the depth-stencil branch above; without that usage flag they
  // are refused even where the table allows sampling.
  if (info->depth) return false;
  if ((usage & D3DUSAGE_RENDERTARGET) && !info->renderTarget) return false;
  if ((usage & D3DUSAGE_AUTOGENMIPMAP) && info->compressed) return false;
  if (type == D3DRTYPE_VOLUMETEXTURE && info->compressed) return false;
  if (type == D3DRTYPE_SURFACE) return true;
  return info->texture;
}

// Compressed and depth formats return false and leave rgba untouched. Channels the format lacks
// get the constants its swizzle would supply.
bool readPixel(const FormatInfo& info, const uint8_t* p, float rgba[4]) {
  switch (info.format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      // Bytes lie in memory as B, G, R, A, so red is at index 2.
      rgba[0] = p[2] / 255.0f;
      rgba[1] = p[1] / 255.0f;
      rgba[2] = p[0] / 255.0f;
      rgba[3] = info.opaqueAlpha ? 1.0f : p[3] / 255.0f;
      return true;
    case D3DFMT_A2R10G10B10: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      rgba[2] = (v & 1023) / 1023.0f;
      rgba[1] = ((v >> 10) & 1023) / 1023.0f;
      rgba[0] = ((v >> 20) & 1023) / 1023.0f;
      rgba[3] = (v >> 30) / 3.0f;
      return true;
    }
    case D3DFMT_A16B16G16R16F:
      for (int i = 0; i < 4; ++i) {
        uint16_t h;
        std::memcpy(&h, p + 2 * i, 2);
        rgba[i] = halfToFloat(h);
      }
      return true;
    case D3DFMT_A32B32G32R32F:
      std::memcpy(rgba, p, 16);
      return true;
    case D3DFMT_R32F:
      std::memcpy(rgba, p, 4);
      rgba[1] = rgba[2] = rgba[3] = 1.0f;
      return true;
    case D3DFMT_R16F: {
      uint16_t h;
      std::memcpy(&h, p, 2);
      rgba[0] = halfToFloat(h);
      rgba[1] = rgba[2] = rgba[3] = 1.0f;
      return true;
    }
    case D3DFMT_A8:
      rgba[0] = rgba[1] = rgba[2] = 0.0f;
      rgba[3] = p[0] / 255.0f;
      return true;
    case D3DFMT_L8:
      rgba[0] = rgba[1] = rgba[2] = p[0] / 255.0f;
      rgba[3] = 1.0f;
      return true;
    default:
      return false;
  }
}

bool writePixel(const FormatInfo& info, uint8_t* p, const float rgba[4]) {
  switch (info.format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      p[0] = static_cast<uint8_t>(toUnorm(rgba[2], 255));
      p[1] = static_cast<uint8_t>(toUnorm(rgba[1], 255));
      p[2] = static_cast<uint8_t>(toUnorm(rgba[0], 255));
      p[3] = info.opaqueAlpha ? 0xFF : static_cast<uint8_t>(toUnorm(rgba[3], 255));
      return true;
    case D3DFMT_A2R10G10B10: {
      // toUnorm caps each value at its field's maximum, so the shifted parts cannot overlap.
      const uint32_t v = toUnorm(rgba[2], 1023) | (toUnorm(rgba[1], 1023) << 10) | (toUnorm(rgba[0], 1023) << 20) |
                         (toUnorm(rgba[3], 3) << 30);
      std::memcpy(p, &v, 4);
      return true;
    }
    case D3DFMT_A16B16G16R16F:
      for (int i = 0; i < 4; ++i) {
        const uint16_t h = floatToHalf(rgba[i]);
        std::memcpy(p + 2 * i, &h, 2);
      }
      return true;
    case D3DFMT_A32B32G32R32F:
      std::memcpy(p, rgba, 16);
      return true;
    case D3DFMT_R32F:
      std::memcpy(p, rgba, 4);
      return true;
    case D3DFMT_R16F: {
      const uint16_t h = floatToHalf(rgba[0]);
      std::memcpy(p, &h, 2);
      return true;
    }
    case D3DFMT_A8:
      p[0] = static_cast<uint8_t>(toUnorm(rgba[3], 255));
      return true;
    case D3DFMT_L8:
      // Takes red alone as the luminance; green and blue are dropped, not averaged in.
      p[0] = static_cast<uint8_t>(toUnorm(rgba[0], 255));
      return true;
    default:
      return false;
  }
}

}  // namespace ZylD3D9
