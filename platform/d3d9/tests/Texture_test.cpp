// Texture storage on OpenGL: uploads, read-only locks, mip generation and DDS files in memory.
#include <cstring>

#include "support/DeviceFixture.h"

namespace {

// A DDS file built in memory: header, then every level.
std::vector<uint8_t> makeDds(UINT width, UINT height, UINT levels, bool dxt5, uint8_t fill) {
  // Four bytes of magic and a header of 124. Fields not set below stay 0.
  std::vector<uint8_t> file(128, 0);
  auto put = [&](size_t offset, uint32_t value) { std::memcpy(file.data() + offset, &value, 4); };
  put(0, MAKEFOURCC('D', 'D', 'S', ' '));
  put(4, 124);
  put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
  // Height is stored before width. A file that is not square shows up a mix-up of the two.
  put(12, height);
  put(16, width);
  put(28, levels);
  put(76, 32);
  if (dxt5) {
    put(80, 0x4);
    // D3DFMT_DXT5 is itself the four-character code, so it can be written as it is.
    put(84, D3DFMT_DXT5);
  } else {
    put(80, 0x41);
    // Without a code the format is told by its bit count and four channel masks, here those of
    // A8R8G8B8.
    put(88, 32);
    put(92, 0x00FF0000);
    put(96, 0x0000FF00);
    put(100, 0x000000FF);
    put(104, 0xFF000000u);
  }
  put(108, 0x1000);
  for (UINT level = 0; level < levels; ++level) {
    // Each side halves but stops at 1: level 5 of 32 x 16 is 1 x 1, although 16 >> 5 is 0.
    const UINT w = std::max(1u, width >> level), h = std::max(1u, height >> level);
    // DXT5 stores 16 bytes for each 4 x 4 block, with partial blocks rounded up: 32 x 16 takes 8 *
    // 4 * 16 = 512 bytes, and 2 x 1 still takes 16.
    const size_t bytes = dxt5 ? std::max(1u, (w + 3) / 4) * std::max(1u, (h + 3) / 4) * 16 : size_t(w) * h * 4;
    // Each level gets its own value, so a reader can tell which one it was given: 0x40 at the top
    // makes level 5 hold 0x45.
    file.insert(file.end(), bytes, static_cast<uint8_t>(fill + level));
  }
  return file;
}

}  // namespace

// Writes a pattern through one lock and reads it through a second, read-only one, for plain and
// block formats alike.
TEST_F(GLDeviceTest, ReadOnlyLockReturnsWhatWasUploaded) {
  struct Case {
    D3DFORMAT format;
    // Bytes per texel, or per 4 x 4 block for the DXT formats.
    UINT bytes;
  };
  const Case cases[] = {{D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R32F, 4}, {D3DFMT_A16B16G16R16F, 8},
                        {D3DFMT_A32B32G32R32F, 16}, {D3DFMT_A8, 1}, {D3DFMT_L8, 1}, {D3DFMT_DXT1, 8},
                        {D3DFMT_DXT3, 16}, {D3DFMT_DXT5, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(mDevice, 16, 8, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const bool compressed = c.bytes >= 8 && (c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT3 || c.format == D3DFMT_DXT5);
    // Eight texel rows are two rows of blocks.
    const UINT rows = compressed ? 2 : 8;
    // The pitch must be exact, without padding: 16 texels of A8R8G8B8 give 64 bytes, four DXT1
    // blocks give 32.
    EXPECT_EQ(static_cast<UINT>(locked.Pitch), compressed ? 4 * c.bytes : 16 * c.bytes);
    // The factor 31 shifts the pattern from row to row, so a row read from the wrong place gives
    // another value.
    for (UINT row = 0; row < rows; ++row)
      for (INT i = 0; i < locked.Pitch; ++i)
        static_cast<uint8_t*>(locked.pBits)[row * locked.Pitch + i] = static_cast<uint8_t>(row * 31 + i);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Looks into the last row, where a wrong pitch or row count would show: 7 * 31 + 3 = 220 for
    // eight rows, 34 for two.
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[locked.Pitch * (rows - 1) + 3], static_cast<uint8_t>((rows - 1) * 31 + 3));
    texture->UnlockRect(0);
    EXPECT_EQ(texture->Release(), 0u);
  }
  IDirect3DTexture9* texture = nullptr;
  // The 24-bit format must be refused, so there is no texture to release.
  EXPECT_TRUE(FAILED(D3DXCreateTexture(mDevice, 16, 16, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &texture)));
}

TEST_F(GLDeviceTest, FilterTextureBuildsTheChainFromLevelZero) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DXCreateTexture(mDevice, 4, 4, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  // 4, 2 and 1 texels.
  ASSERT_EQ(texture->GetLevelCount(), 3u);
  D3DLOCKED_RECT locked;
  texture->LockRect(0, &locked, nullptr, 0);
  // Left half black, right half white: every level below averages to mid grey.
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x)
      std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, x < 2 ? 0x00 : 0xFF, 4);
  texture->UnlockRect(0);
  // Level 0 is the source, and the levels below it are written from it.
  ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_DEFAULT), D3D_OK);
  ASSERT_EQ(texture->LockRect(2, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const uint8_t grey = static_cast<uint8_t*>(locked.pBits)[0];
  // The mean of 0 and 255 is 127.5. The range 126 to 129 leaves room for rounding at each of the
  // two reductions.
  EXPECT_GE(grey, 0x7E);
  EXPECT_LE(grey, 0x81);
  texture->UnlockRect(2);
  EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(GLDeviceTest, DdsLoadsWithItsLevels) {
  struct Case {
    bool dxt5;
    D3DFORMAT format;
  };
  for (const Case c : {Case{true, D3DFMT_DXT5}, Case{false, D3DFMT_A8R8G8B8}}) {
    SCOPED_TRACE(c.format);
    // Six levels are the whole chain for a longest side of 32: 32, 16, 8, 4, 2, 1.
    const auto file = makeDds(32, 16, 6, c.dxt5, 0x40);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(mDevice, file.data(), static_cast<UINT>(file.size()), &texture),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 6u);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, c.format);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(5, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // 0x40 + 5, so the last level came from its own place in the file. An error in the size of an
    // earlier level would shift it.
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[0], 0x45);
    texture->UnlockRect(5);

    // Written back out, the file is byte for byte what was read.
    ID3DXBuffer* saved = nullptr;
    ASSERT_EQ(D3DXSaveTextureToFileInMemory(&saved, D3DXIFF_DDS, texture, nullptr), D3D_OK);
    // Fatal on purpose: the comparison below reads file.size() bytes and must not run past a
    // shorter buffer. It starts at 128, after the header.
    ASSERT_EQ(saved->GetBufferSize(), file.size());
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(saved->GetBufferPointer()) + 128, file.data() + 128, file.size() - 128), 0);
    saved->Release();
    EXPECT_EQ(texture->Release(), 0u);
  }
}

// Damages a valid file in one way at a time, so each refusal has a single cause.
TEST_F(GLDeviceTest, BrokenDdsIsRefused) {
  auto file = makeDds(32, 32, 6, true, 0);
  IDirect3DTexture9* texture = nullptr;
  // One byte less leaves the 1 x 1 level with 15 of its 16 bytes.
  const std::vector<uint8_t> truncated(file.begin(), file.end() - 1);
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(mDevice, truncated.data(), static_cast<UINT>(truncated.size()), &texture),
            D3DXERR_INVALIDDATA);
  auto tooManyLevels = file;
  tooManyLevels[28] = 9;  // a 32 x 32 chain has 6 levels
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(mDevice, tooManyLevels.data(), static_cast<UINT>(tooManyLevels.size()),
                                              &texture),
            D3DXERR_INVALIDDATA);
  auto cube = file;
  // The second byte of the little-endian field at 112, so the field reads 0x200.
  cube[112 + 1] = 0x02;  // caps2 cube map
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(mDevice, cube.data(), static_cast<UINT>(cube.size()), &texture),
            D3DXERR_INVALIDDATA);
  // All three calls shared this pointer, so none of them may have stored a texture in it.
  EXPECT_EQ(texture, nullptr);
}

// Copies plain texels into DXT1 and DXT5 and checks the blocks' endpoints and indices directly,
// without sampling them.
TEST_F(GLDeviceTest, SurfaceCopyIntoDxtCompressesBlocks) {
  // 8 x 4: left block opaque red, right block half-transparent blue/green halves.
  IDirect3DTexture9* plain = nullptr;
  ASSERT_EQ(D3DXCreateTexture(mDevice, 8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(plain->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 8; ++x) {
      const uint32_t bgra = x < 4 ? 0xFFFF0000u : (x < 6 ? 0x800000FFu : 0x8000FF00u);
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &bgra, 4);
    }
  plain->UnlockRect(0);
  for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT5}) {
    SCOPED_TRACE(format == D3DFMT_DXT1 ? "DXT1" : "DXT5");
    IDirect3DTexture9* packed = nullptr;
    ASSERT_EQ(D3DXCreateTexture(mDevice, 8, 4, 1, 0, format, D3DPOOL_MANAGED, &packed), D3D_OK);
    IDirect3DSurface9* from = nullptr;
    IDirect3DSurface9* to = nullptr;
    plain->GetSurfaceLevel(0, &from);
    packed->GetSurfaceLevel(0, &to);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    ASSERT_EQ(packed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
    // A DXT5 block opens with 8 bytes of alpha, so its colour part starts at 8 and the next block
    // at 16. DXT1 has colour only, 8 bytes a block.
    const size_t colour = format == D3DFMT_DXT5 ? 8 : 0, block = format == D3DFMT_DXT5 ? 16 : 8;
    uint16_t c0, c1;
    std::memcpy(&c0, bytes + colour, 2);
    std::memcpy(&c1, bytes + colour + 2, 2);
    EXPECT_EQ(c0, 0xF800);  // solid red: both endpoints red, every index 0
    EXPECT_EQ(c1, 0xF800);
    // Right block: blue and green endpoints; the two halves take different indices.
    std::memcpy(&c0, bytes + block + colour, 2);
    std::memcpy(&c1, bytes + block + colour + 2, 2);
    // Which endpoint is blue is left open, so the two are joined: 0x001F | 0x07E0 = 0x07FF.
    EXPECT_EQ(c0 | c1, 0x07FF);
    uint32_t indices;
    std::memcpy(&indices, bytes + block + colour + 4, 4);
    // Two bits per texel from the lowest up: bits 0-1 are the blue texel at x = 4, bits 4-5 the
    // green one at x = 6.
    EXPECT_NE(indices & 3u, (indices >> 4) & 3u);
    if (format == D3DFMT_DXT5) {
      EXPECT_EQ(bytes[0], 255);
      // Alpha 0x80 is the same throughout the right block, so both alpha endpoints must be 128.
      EXPECT_EQ(bytes[block], 128);
      EXPECT_EQ(bytes[block + 1], 128);
    }
    packed->UnlockRect(0);
    // The level surfaces keep their texture alive, so they go before the count is checked.
    from->Release();
    to->Release();
    EXPECT_EQ(packed->Release(), 0u);
  }
  plain->Release();
}
