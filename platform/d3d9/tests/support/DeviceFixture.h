#pragma once
// A headless OpenGL device drawing into a 256 x 256 A8R8G8B8 render-target texture.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9/Platform.h"

// Present parameters of a windowed size x size X8R8G8B8 back buffer, for the window when given.
D3DPRESENT_PARAMETERS windowedParameters(UINT size, HWND window = nullptr);

// Runs until the process has no more threads than it had before main (when no driver was loaded
// yet); false after a deadline that only allows for a loaded machine.
bool threadsBackToStart();
// How many threads the process has now.
size_t processThreadCount();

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

// Compiles an HLSL program with entry point "main" and creates the matching shader on the device;
// the constant table is handed back when asked for. Failures are test failures with the compiler's text.
template <typename Shader>
void compileShader(IDirect3DDevice9* device, const char* source, const char* profile, Shader** shader,
                   ID3DXConstantTable** constants = nullptr) {
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  ASSERT_EQ(D3DXCompileShader(source, std::strlen(source), nullptr, nullptr, "main", profile, 0, &code, &errors,
                              constants),
            D3D_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  if (errors) errors->Release();
  HRESULT result;
  if constexpr (std::is_same_v<Shader, IDirect3DVertexShader9>)
    result = device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), shader);
  else
    result = device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), shader);
  code->Release();
  ASSERT_EQ(result, D3D_OK);
}
