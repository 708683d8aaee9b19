#pragma once
// A headless OpenGL device drawing into a 256 x 256 A8R8G8B8 render-target texture.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9/Platform.h"

class GLDeviceTest : public ::testing::Test {
 protected:
  static constexpr UINT kSize = 256;
  void SetUp() override;
  void TearDown() override;
  // BGRA bytes of the current target, row 0 at the top.
  std::vector<uint8_t> readTarget();
  uint32_t pixel(const std::vector<uint8_t>& image, UINT x, UINT y) const;  // 0xAARRGGBB

  IDirect3D9* mDirect3D = nullptr;
  IDirect3DDevice9* mDevice = nullptr;
  IDirect3DTexture9* mTarget = nullptr;
  IDirect3DSurface9* mTargetSurface = nullptr;
};
