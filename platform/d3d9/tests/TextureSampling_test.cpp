// Every uploadable texture format sampled by a pixel shader, read back through an A8R8G8B8 target.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/DeviceFixture.h"

namespace {

// Draws a textured quad over an offscreen target and compares the pixels read back with the
// colours Direct3D 9 should sample. SetUp compiles both shaders, uploads the quad and leaves
// everything bound, so a test only has to put a texture on mSampler, draw two triangles and call
// readTarget. Device state carries over from one draw to the next, and the later tests rely on
// that to see whether mip levels, the scissor test and the vertex stream stay right between draws.
const char* kVertexSource = R"(
struct Output { float4 position : POSITION; float2 uv : TEXCOORD0; };
Output main(float3 position : POSITION, float2 uv : TEXCOORD0) {
  Output o;
  o.position = float4(position, 1.0);
  o.uv = uv;
  return o;
}
)";

// SetUp finds the sampler's register by the name "image", so the two must be renamed together.
const char* kPixelSource = R"(
sampler2D image;
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(image, uv); }
)";

// Five packed floats, 20 bytes: the size is the stream stride, and uv must stay at byte 12, where
// the vertex declaration expects it.
struct Vertex {
  float x, y, z, u, v;
};

// One texel's bytes as the format stores them; every texel (or the one 4 x 4 block) gets the same.
using Filler = std::vector<uint8_t> (*)();

// Copies the values in the machine's own byte order, the order in which a locked texture is
// written.
template <typename T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// Solid-colour block: colour0 == colour1, every index 0.
std::vector<uint8_t> colourBlock(uint16_t rgb565) { return bytesOf<uint16_t>({rgb565, rgb565, 0, 0}); }

// For an uncompressed format the length of texel's result is also the step from one texel to the
// next, so it must equal the format's texel size. For a compressed one it is the whole block.
struct Case {
  const char* name;
  D3DFORMAT format;
  bool compressed;
  Filler texel;
  uint32_t expected;  // 0xAARRGGBB as D3D9 samples it
};

// Source colour (0.2, 0.4, 0.6, 0.8) wherever the format has the channel.
const Case kCases[] = {
    {"A8R8G8B8", D3DFMT_A8R8G8B8, false, [] { return std::vector<uint8_t>{153, 102, 51, 204}; }, 0xCC336699u},
    // Missing green, blue and alpha read as 1.
    {"R32F", D3DFMT_R32F, false, [] { return bytesOf<float>({0.2f}); }, 0xFF33FFFFu},
    {"A16B16G16R16F", D3DFMT_A16B16G16R16F, false,
     [] { return bytesOf<uint16_t>({0x3266, 0x3666, 0x38CD, 0x3A66}); }, 0xCC336699u},
    {"A32B32G32R32F", D3DFMT_A32B32G32R32F, false, [] { return bytesOf<float>({0.2f, 0.4f, 0.6f, 0.8f}); },
     0xCC336699u},
    // Colour reads as black, the byte is alpha.
    {"A8", D3DFMT_A8, false, [] { return std::vector<uint8_t>{0x99}; }, 0x99000000u},
    // Yellow: colour0 <= colour1 selects the three-colour mode, index 0 is colour0, opaque.
    {"DXT1", D3DFMT_DXT1, true, [] { return colourBlock(0xFFE0); }, 0xFFFFFF00u},
    // Cyan under a constant alpha block (alpha0 == alpha1 == 0x80, indices 0).
    {"DXT5", D3DFMT_DXT5, true,
     [] {
       // The alpha half of a DXT5 block comes first: two endpoints, then six bytes of 3-bit
       // indices, all 0 and so choosing alpha0.
       std::vector<uint8_t> block{0x80, 0x80, 0, 0, 0, 0, 0, 0};
       // 0x07FF has no red and full green and blue, which expands to 00FFFF.
       const auto colour = colourBlock(0x07FF);
       block.insert(block.end(), colour.begin(), colour.end());
       return block;
     },
     0x8000FFFFu},
};

// Owns the shaders, constant tables, declaration and quad that the tests share. The pointers start
// null so that TearDown can run after a SetUp that stopped halfway.
class TextureSamplingTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    compileShader(mDevice, kVertexSource, "vs_3_0", &mVertexShader, &mVertexConstants);
    // A fatal failure inside a helper ends only that helper, so SetUp has to notice it and stop
    // before using a null shader.
    if (HasFatalFailure()) return;
    compileShader(mDevice, kPixelSource, "ps_3_0", &mPixelShader, &mPixelConstants);
    if (HasFatalFailure()) return;

    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    ASSERT_EQ(mDevice->CreateVertexDeclaration(elements, &mDeclaration), D3D_OK);
    // Two triangles covering clip space from -1 to 1. v is 0 at the top (y = 1), so the texture's
    // first row lands on the target's first row.
    const Vertex quad[6] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1},
                            {-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}};
    ASSERT_EQ(mDevice->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &mVertices, nullptr),
              D3D_OK);
    void* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    ASSERT_EQ(mVertices->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad, sizeof(quad));
    mVertices->Unlock();

    mDevice->SetVertexShader(mVertexShader);
    mDevice->SetPixelShader(mPixelShader);
    mDevice->SetVertexDeclaration(mDeclaration);
    mDevice->SetStreamSource(0, mVertices, 0, sizeof(Vertex));
    // With depth testing and culling off, neither z = 0 nor the winding of the triangles can hide
    // the quad.
    mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The compiler chooses the register, so the stage for SetTexture is asked for rather than
    // assumed to be 0.
    mSampler = mPixelConstants->GetSamplerIndex(mPixelConstants->GetConstantByName(nullptr, "image"));
  }
  void TearDown() override {
    // mDevice is null if the base set-up failed before making one.
    if (mDevice) mDevice->SetTexture(mSampler, nullptr);
    for (IUnknown* object : std::initializer_list<IUnknown*>{mVertexShader, mPixelShader, mVertexConstants,
                                                             mPixelConstants, mDeclaration, mVertices})
      if (object) object->Release();
    // The device goes last, after the objects created from it.
    GLDeviceTest::TearDown();
  }

  ID3DXConstantTable* mVertexConstants = nullptr;
  ID3DXConstantTable* mPixelConstants = nullptr;
  IDirect3DVertexShader9* mVertexShader = nullptr;
  IDirect3DPixelShader9* mPixelShader = nullptr;
  IDirect3DVertexDeclaration9* mDeclaration = nullptr;
  IDirect3DVertexBuffer9* mVertices = nullptr;
  UINT mSampler = 0;
};

// Each channel within one step of the expected value (half floats and float-to-unorm rounding).
bool near(uint32_t actual, uint32_t expected) {
  // Compares byte by byte, so a difference in one channel cannot spill into the next: 0x33 against
  // 0x34 passes, 0x33 against 0x35 does not.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 1)
      return false;
  return true;
}

}  // namespace

// Runs each case through upload, draw and read-back. All texels are equal, so the result does not
// depend on filtering or on the exact texture coordinate.
TEST_F(TextureSamplingTest, EachFormatSamplesWithItsChannelMeaning) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture9* texture = nullptr;
    // A single level leaves no smaller mip that the sampler could pick without its having been
    // filled.
    ASSERT_EQ(D3DXCreateTexture(mDevice, 4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const auto texel = c.texel();
    if (c.compressed) {
      // A 4 x 4 compressed texture is exactly one block, so a single copy fills it.
      std::memcpy(locked.pBits, texel.data(), texel.size());
    } else {
      // Rows start Pitch bytes apart, which need not be four texels, so the row offset comes from
      // the lock.
      for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
          std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * texel.size(), texel.data(),
                      texel.size());
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    // This colour matches no expected value in kCases, so a pixel the quad misses fails the
    // comparison.
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x12345678u, 1.0f, 0);
    ASSERT_EQ(mDevice->SetTexture(mSampler, texture), D3D_OK);
    ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    const auto image = readTarget();
    // The quad spans the whole target: its edges lie exactly on the outer pixel centres, which
    // Direct3D 9 covers, so every corner is sampled too.
    for (const auto& [x, y] : {std::pair<UINT, UINT>{0, 0}, {kSize - 1, 0}, {0, kSize - 1}, {kSize - 1, kSize - 1},
                               {kSize / 2, kSize / 2}}) {
      const uint32_t actual = pixel(image, x, y);
      EXPECT_TRUE(near(actual, c.expected)) << std::hex << "pixel " << x << "," << y << " is 0x" << actual
                                            << ", expected 0x" << c.expected;
    }
    // A bound texture is referenced by the device. Only after unbinding can the Release below
    // bring the count to 0.
    mDevice->SetTexture(mSampler, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
  }
}

namespace {

// Fills level 0 of a 4 x 4 texture with 4-byte texels. The value reads 0xAARRGGBB and lies in
// memory as blue, green, red, alpha. Lower levels are not written here.
void fillSolid(IDirect3DTexture9* texture, uint32_t bgra) {
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x) std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &bgra, 4);
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
}

}  // namespace

TEST_F(TextureSamplingTest, RefilledBoundAutoMipmappedTextureSamplesNewLowerLevels) {
  IDirect3DTexture9* texture = nullptr;
  // Zero levels asks for the full chain of 4, 2 and 1 texels, and the usage flag leaves the levels
  // below the top to be generated.
  ASSERT_EQ(D3DXCreateTexture(mDevice, 4, 4, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
            D3D_OK);
  fillSolid(texture, 0xFFFF0000u);
  mDevice->SetTexture(mSampler, texture);
  // Sample the 1 x 1 level only.
  mDevice->SetSamplerState(mSampler, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  // The value is the index of the largest level allowed: 4 >> 2 = 1 texel wide.
  mDevice->SetSamplerState(mSampler, D3DSAMP_MAXMIPLEVEL, 2);
  mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
  EXPECT_EQ(pixel(readTarget(), 10, 10), 0xFFFF0000u);
  // Same binding, new contents: the chain must follow.
  fillSolid(texture, 0xFF00FF00u);
  // No SetTexture comes between the refill and this draw, so the new contents must reach level 2
  // without a rebind. A stale chain would still give red.
  mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
  EXPECT_EQ(pixel(readTarget(), 10, 10), 0xFF00FF00u);
  mDevice->SetTexture(mSampler, nullptr);
  EXPECT_EQ(texture->Release(), 0u);
}

// Draws red under a scissor rectangle, copies or presents, then draws green without setting the
// scissor again. If the step in between lost the state, green would spill into the right half.
TEST_F(TextureSamplingTest, ScissorTestHoldsAfterACopyAndAPresent) {
  IDirect3DTexture9* red = nullptr;
  IDirect3DTexture9* green = nullptr;
  ASSERT_EQ(D3DXCreateTexture(mDevice, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &red), D3D_OK);
  ASSERT_EQ(D3DXCreateTexture(mDevice, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &green), D3D_OK);
  fillSolid(red, 0xFFFF0000u);
  fillSolid(green, 0xFF00FF00u);
  IDirect3DTexture9* copy = nullptr;
  ASSERT_EQ(D3DXCreateTexture(mDevice, kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &copy),
            D3D_OK);
  IDirect3DSurface9* copySurface = nullptr;
  copy->GetSurfaceLevel(0, &copySurface);

  for (const char* step : {"StretchRect", "Present"}) {
    SCOPED_TRACE(step);
    // The scissor test is off here in both rounds, so the whole target turns black.
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    const RECT left{0, 0, kSize / 2, kSize};
    mDevice->SetScissorRect(&left);
    mDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    mDevice->SetTexture(mSampler, red);
    mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    if (std::strcmp(step, "StretchRect") == 0)
      ASSERT_EQ(mDevice->StretchRect(mTargetSurface, nullptr, copySurface, nullptr, D3DTEXF_NONE), D3D_OK);
    else
      mDevice->Present(nullptr, nullptr, nullptr, nullptr);
    mDevice->SetTexture(mSampler, green);
    mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    const auto image = readTarget();
    EXPECT_EQ(pixel(image, 10, 10), 0xFF00FF00u);
    EXPECT_EQ(pixel(image, kSize - 10, 10), 0xFF000000u);  // outside the scissor rectangle
    // Switched off for the next round's Clear.
    mDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  }
  mDevice->SetTexture(mSampler, nullptr);
  copySurface->Release();
  copy->Release();
  red->Release();
  green->Release();
}

TEST_F(TextureSamplingTest, NewBufferReusingADeletedBuffersNameIsBound) {
  IDirect3DTexture9* red = nullptr;
  ASSERT_EQ(D3DXCreateTexture(mDevice, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &red), D3D_OK);
  fillSolid(red, 0xFFFF0000u);
  mDevice->SetTexture(mSampler, red);
  // Returns a full-height quad between two clip-space x values, and the caller owns the reference.
  // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  auto makeQuad = [&](float left, float right) {
    const Vertex quad[6] = {{left, 1, 0, 0, 0},  {right, 1, 0, 1, 0}, {left, -1, 0, 0, 1},
                            {left, -1, 0, 0, 1}, {right, 1, 0, 1, 0}, {right, -1, 0, 1, 1}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(mDevice->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, quad, sizeof(quad));
    buffer->Unlock();
    return buffer;
  };
  mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  IDirect3DVertexBuffer9* first = makeQuad(-1, 0);
  mDevice->SetStreamSource(0, first, 0, sizeof(Vertex));
  mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
  // The stream holds a reference too. Dropping it lets the Release below really destroy the buffer
  // before the second one is made, so its name is free for reuse.
  mDevice->SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(first->Release(), 0u);
  IDirect3DVertexBuffer9* second = makeQuad(0, 1);
  mDevice->SetStreamSource(0, second, 0, sizeof(Vertex));
  mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
  // Nothing was cleared between the draws, so both halves must be red in one image. Had the second
  // draw still used the first buffer's data, the right half would be black.
  const auto image = readTarget();
  EXPECT_EQ(pixel(image, 10, 10), 0xFFFF0000u);
  EXPECT_EQ(pixel(image, kSize - 10, 10), 0xFFFF0000u);
  // Puts the fixture's quad back on the stream, which also frees the second buffer from the device
  // before its release.
  mDevice->SetStreamSource(0, mVertices, 0, sizeof(Vertex));
  mDevice->SetTexture(mSampler, nullptr);
  second->Release();
  red->Release();
}
