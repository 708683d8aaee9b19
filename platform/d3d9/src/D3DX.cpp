/*
 * Provides the D3DX helpers on top of the device: memory buffers, texture creation with default
 * sizes, mip generation, surface conversion and DDS files held in memory. Loading checks the whole
 * DDS image before it creates a texture, then copies it level by level; saving writes the same
 * layout back. Conversion reads texels as float RGBA and either writes them in the target format
 * or packs them into DXT1 or DXT5 blocks. The profile queries answer from the device's script when
 * there is one.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Internal.h"

namespace ZylD3D9 {

// An ID3DXBuffer whose bytes live in a vector, zero-filled at creation. The pointer it hands out
// stays good while the buffer exists and the vector isn't resized.
class MemoryBuffer : public ComObject<ID3DXBuffer> {
 public:
  explicit MemoryBuffer(size_t size) : mData(size, 0) {}
  void* GetBufferPointer() override { return mData.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(mData.size()); }
  // Gives out the vector itself, so a resize through it can move the storage and leave pointers
  // from GetBufferPointer stale.
  std::vector<uint8_t>& data() { return mData; }

 private:
  std::vector<uint8_t> mData;
};

// Copies the bytes, so the source may go once this returns. With size 0 the data pointer isn't
// read and may be null.
ID3DXBuffer* makeBuffer(const void* data, size_t size) {
  auto* buffer = new MemoryBuffer(size);
  if (size) std::memcpy(buffer->GetBufferPointer(), data, size);
  return buffer;
}

namespace {

// ---- DDS ----

constexpr uint32_t kDdsMagic = MAKEFOURCC('D', 'D', 'S', ' ');
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
                   DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_VOLUME = 0x200000;

// Eight 32-bit fields, 32 bytes in all, the value the loader demands in size.
struct DdsPixelFormat {
  uint32_t size, flags, fourCC, rgbBitCount, rMask, gMask, bMask, aMask;
};
// Copied to and from the file image with memcpy, so field order and widths are the file layout and
// must stay as they are. The sum is 18 * 4 + 32 + 5 * 4 = 124 bytes.
struct DdsHeader {
  uint32_t size, flags, height, width, pitchOrLinearSize, depth, mipMapCount, reserved1[11];
  DdsPixelFormat format;
  uint32_t caps, caps2, caps3, caps4, reserved2;
};
static_assert(sizeof(DdsHeader) == 124, "DDS header layout");

// Maps a file's pixel format to a D3DFORMAT. A FourCC takes precedence over the bit masks, and
// whatever isn't recognised comes out as D3DFMT_UNKNOWN.
D3DFORMAT ddsFormat(const DdsPixelFormat& pf) {
  if (pf.flags & DDPF_FOURCC) {
    switch (pf.fourCC) {
      case D3DFMT_DXT1:
      case D3DFMT_DXT2:
      case D3DFMT_DXT3:
      case D3DFMT_DXT4:
      case D3DFMT_DXT5: return static_cast<D3DFORMAT>(pf.fourCC);
      // Formats without a four-letter code store their D3DFORMAT number in the FourCC field, hence
      // the plain numbers here.
      case 113: return D3DFMT_A16B16G16R16F;
      case 114: return D3DFMT_R32F;
      case 116: return D3DFMT_A32B32G32R32F;
      default: return D3DFMT_UNKNOWN;
    }
  }
  // The masks must match exactly, as there is no channel reordering later on. Without both the
  // alpha flag and the full alpha mask, the top byte counts as unused and the format becomes
  // X8R8G8B8.
  if ((pf.flags & DDPF_RGB) && pf.rgbBitCount == 32 && pf.rMask == 0x00FF0000 && pf.gMask == 0x0000FF00 &&
      pf.bMask == 0x000000FF)
    return (pf.flags & DDPF_ALPHAPIXELS) && pf.aMask == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  if (pf.rgbBitCount == 8 && pf.aMask == 0xFF && !(pf.flags & DDPF_RGB)) return D3DFMT_A8;
  return D3DFMT_UNKNOWN;
}

// The way back from ddsFormat, used when saving. Formats other than the three spelled out are
// written as their own D3DFORMAT value in the FourCC field; for the DXT formats that value is the
// four-letter code itself.
DdsPixelFormat ddsPixelFormat(D3DFORMAT format) {
  DdsPixelFormat pf{32, 0, 0, 0, 0, 0, 0, 0};
  switch (format) {
    case D3DFMT_A8R8G8B8:
      pf = {32, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000u};
      break;
    case D3DFMT_X8R8G8B8: pf = {32, DDPF_RGB, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0}; break;
    case D3DFMT_A8: pf = {32, DDPF_ALPHAPIXELS, 0, 8, 0, 0, 0, 0xFF}; break;
    default: pf.flags = DDPF_FOURCC; pf.fourCC = format; break;
  }
  return pf;
}


// ---- DXT encoding (block compression of an RGBA image, 4 x 4 texels per block) ----

uint16_t pack565(const float c[3]) {
  // Clamping comes before scaling, so an out-of-range channel can't spill into its neighbour's
  // bits. Rounding is to nearest: a grey of 0.5 gives 16, 32 and 16, packed as 0x8410.
  const auto q = [](float v, int max) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * max)); };
  return static_cast<uint16_t>(q(c[0], 31) << 11 | q(c[1], 63) << 5 | q(c[2], 31));
}

// Dividing by the channel's largest value brings full intensity back to exactly 1.0, so the
// palette is in the same 0 to 1 range as the texels it is compared with.
void unpack565(uint16_t v, float c[3]) {
  c[0] = static_cast<float>((v >> 11) & 31) / 31.0f;
  c[1] = static_cast<float>((v >> 5) & 63) / 63.0f;
  c[2] = static_cast<float>(v & 31) / 31.0f;
}

// Colour block: the two texels farthest apart are the endpoints, four-colour mode
// (colour0 > colour1), each texel the nearest of the four palette colours.
void encodeColourBlock(const float texels[16][4], uint8_t out[8]) {
  int first = 0, second = 0;
  // Starts below any squared distance, so the first pair is taken even when all texels are equal.
  float widest = -1.0f;
  for (int i = 0; i < 16; ++i)
    for (int j = i + 1; j < 16; ++j) {
      // Squared distance over red, green and blue; alpha plays no part in choosing the endpoints
      // or the indices.
      float d = 0;
      for (int c = 0; c < 3; ++c) d += (texels[i][c] - texels[j][c]) * (texels[i][c] - texels[j][c]);
      if (d > widest) {
        widest = d;
        first = i;
        second = j;
      }
    }
  uint16_t c0 = pack565(texels[first]), c1 = pack565(texels[second]);
  uint32_t indices = 0;
  // The larger packed value must come first, since a DXT1 decoder reads colour0 <= colour1 as
  // three colours plus transparent black. Swapping before the palette is built keeps the indices
  // in line with the stored order.
  if (c0 < c1) std::swap(c0, c1);
  // Endpoints that pack to the same value leave the indices at 0, which selects colour0 for the
  // whole block.
  if (c0 != c1) {
    float palette[4][3];
    unpack565(c0, palette[0]);
    unpack565(c1, palette[1]);
    for (int c = 0; c < 3; ++c) {
      // Entries 2 and 3 lie a third and two thirds of the way from colour0 to colour1: with
      // endpoints 1.0 and 0.0 they are 2/3 and 1/3.
      palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
      palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
    }
    for (int i = 0; i < 16; ++i) {
      int best = 0;
      float bestDistance = 1e9f;
      for (int p = 0; p < 4; ++p) {
        float d = 0;
        for (int c = 0; c < 3; ++c) d += (texels[i][c] - palette[p][c]) * (texels[i][c] - palette[p][c]);
        if (d < bestDistance) {
          bestDistance = d;
          best = p;
        }
      }
      // Two bits per texel, with texel 0 in the lowest: index 3 for texel 5 sets bits 10 and 11.
      indices |= static_cast<uint32_t>(best) << (2 * i);
    }
  }
  // The block is colour0, colour1, then the indices. The copies keep the host's byte order, which
  // matches the little-endian format on little-endian machines.
  std::memcpy(out, &c0, 2);
  std::memcpy(out + 2, &c1, 2);
  std::memcpy(out + 4, &indices, 4);
}

// Alpha block: eight-value mode (alpha0 > alpha1) between the block's extremes.
void encodeAlphaBlock(const float texels[16][4], uint8_t out[8]) {
  // The starting values are the wrong way round on purpose, so the first texel replaces or equals
  // both.
  int low = 255, high = 0;
  int alpha[16];
  for (int i = 0; i < 16; ++i) {
    alpha[i] = static_cast<int>(std::lround(std::clamp(texels[i][3], 0.0f, 1.0f) * 255));
    low = std::min(low, alpha[i]);
    high = std::max(high, alpha[i]);
  }
  // The higher alpha goes first, which selects the eight-value mode. If both are equal, the
  // indices stay 0 and mean alpha0.
  out[0] = static_cast<uint8_t>(high);
  out[1] = static_cast<uint8_t>(low);
  uint64_t bits = 0;
  if (high != low) {
    int palette[8] = {high, low};
    // Six steps between the extremes, rounded down: for 255 and 0 they are 218, 182, 145, 109, 72
    // and 36, in entries 2 to 7.
    for (int k = 1; k <= 6; ++k) palette[k + 1] = ((7 - k) * high + k * low) / 7;
    for (int i = 0; i < 16; ++i) {
      int best = 0;
      for (int p = 1; p < 8; ++p)
        if (std::abs(alpha[i] - palette[p]) < std::abs(alpha[i] - palette[best])) best = p;
      // Three bits per texel make 48 bits, written out below as six bytes with the lowest first,
      // whatever the host's byte order.
      bits |= static_cast<uint64_t>(best) << (3 * i);
    }
  }
  for (int b = 0; b < 6; ++b) out[2 + b] = static_cast<uint8_t>(bits >> (8 * b));
}

// Packs a locked, uncompressed image into DXT1 or DXT5. The caller holds both locks, and the two
// images must have the same size in texels, neither side zero.
HRESULT encodeDxt(const FormatInfo& fromInfo, const D3DLOCKED_RECT& in, UINT width, UINT height, D3DFORMAT format,
                  const D3DLOCKED_RECT& out) {
  const bool withAlpha = format == D3DFMT_DXT5;
  if (format != D3DFMT_DXT1 && !withAlpha) return D3DERR_NOTAVAILABLE;
  const UINT blockBytes = withAlpha ? 16 : 8;
  // Partial blocks are rounded up: a width of 5 gives (5 + 3) / 4 = 2 blocks.
  for (UINT by = 0; by < (height + 3) / 4; ++by) {
    uint8_t* row = static_cast<uint8_t*>(out.pBits) + static_cast<size_t>(by) * out.Pitch;
    for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
      float texels[16][4];
      for (UINT i = 0; i < 16; ++i) {
        // Texels past the edge repeat the last row or column.
        const UINT x = std::min(bx * 4 + i % 4, width - 1), y = std::min(by * 4 + i / 4, height - 1);
        readPixel(fromInfo, static_cast<const uint8_t*>(in.pBits) + static_cast<size_t>(y) * in.Pitch + x * fromInfo.bytes,
                  texels[i]);
      }
      uint8_t* block = row + static_cast<size_t>(bx) * blockBytes;
      // In a DXT5 block the alpha half fills the first 8 bytes and the colour half the last 8; a
      // DXT1 block is the colour half alone.
      if (withAlpha) encodeAlphaBlock(texels, block);
      encodeColourBlock(texels, block + (withAlpha ? 8 : 0));
    }
  }
  return D3D_OK;
}
}  // namespace
}  // namespace ZylD3D9

using namespace ZylD3D9;

HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new MemoryBuffer(size);
  return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  // Zero and the D3DX default markers, which sit at the very top of the UINT range, both mean 256
  // here.
  if (width == 0 || width >= D3DX_DEFAULT_NONPOW2) width = 256;
  if (height == 0 || height >= D3DX_DEFAULT_NONPOW2) height = 256;
  const FormatInfo* info = findFormat(format);
  if (!info) return D3DERR_INVALIDCALL;
  // Compressed sizes are rounded up to whole 4 x 4 blocks: 5 becomes 8, while 8 stays 8.
  if (info->compressed) {
    width = (width + 3) & ~3u;
    height = (height + 3) & ~3u;
  }
  // CreateTexture reads 0 as a request for the full mip chain.
  if (levels == D3DX_DEFAULT) levels = 0;
  return device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr);
}

HRESULT D3DXCreateVolumeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT depth, UINT levels,
                                DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  if (width == 0 || width >= D3DX_DEFAULT_NONPOW2) width = 256;
  if (height == 0 || height >= D3DX_DEFAULT_NONPOW2) height = 256;
  // Depth falls back to a single slice, unlike width and height, which fall back to 256.
  if (depth == 0 || depth >= D3DX_DEFAULT_NONPOW2) depth = 1;
  if (levels == D3DX_DEFAULT) levels = 0;
  return device->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, texture, nullptr);
}

HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  if (edge == 0 || edge >= D3DX_DEFAULT_NONPOW2) edge = 256;
  if (levels == D3DX_DEFAULT) levels = 0;
  return device->CreateCubeTexture(edge, levels, usage, format, pool, texture, nullptr);
}

// Rebuilds the mips from the top level, so a source level other than 0 is refused, as are
// compressed textures. The filter is logged but not passed on to generateMips.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette, UINT sourceLevel,
                          DWORD filter) {
  TextureBase* base = asTextureBase(texture);
  if (!base || (sourceLevel != 0 && sourceLevel != D3DX_DEFAULT) || base->info().compressed)
    return D3DERR_INVALIDCALL;
  if (base->device()->logging()) base->device()->log("D3DXFilterTexture(" + hex(filter) + ")");
  base->generateMips();
  return D3D_OK;
}

// Converts a whole surface into another of the same size; a rectangle on either side is refused,
// since nothing here scales or crops.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const PALETTEENTRY* destPalette, const RECT* destRect,
                                   IDirect3DSurface9* source, const PALETTEENTRY* sourcePalette,
                                   const RECT* sourceRect, DWORD filter, D3DCOLOR colorKey) {
  Surface* to = asSurface(dest);
  Surface* from = asSurface(source);
  if (!to || !from || destRect || sourceRect || to->width() != from->width() || to->height() != from->height())
    return D3DERR_INVALIDCALL;
  const FormatInfo& fromInfo = *from->info();
  const FormatInfo& toInfo = *to->info();
  // The source must be readable texel by texel, which rules out compressed and depth formats.
  if (fromInfo.compressed || fromInfo.depth || toInfo.depth) return D3DERR_NOTAVAILABLE;
  if (toInfo.compressed && toInfo.format != D3DFMT_DXT1 && toInfo.format != D3DFMT_DXT5) return D3DERR_NOTAVAILABLE;
  D3DLOCKED_RECT in, out;
  if (FAILED(from->LockRect(&in, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
  // From here on the source is locked, so a return has to unlock it first.
  if (FAILED(to->LockRect(&out, nullptr, 0))) {
    from->UnlockRect();
    return D3DERR_INVALIDCALL;
  }
  // Compressed targets have no single texels to write, so they go through the block encoder. Its
  // result is kept until both surfaces are unlocked.
  if (toInfo.compressed) {
    const HRESULT result = encodeDxt(fromInfo, in, from->width(), from->height(), toInfo.format, out);
    to->UnlockRect();
    from->UnlockRect();
    return result;
  }
  for (UINT y = 0; y < from->height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(in.pBits) + static_cast<size_t>(y) * in.Pitch;
    auto* target = static_cast<uint8_t*>(out.pBits) + static_cast<size_t>(y) * out.Pitch;
    for (UINT x = 0; x < from->width(); ++x) {
      // Float RGBA is the common middle step, so no code is needed for each pair of formats.
      float rgba[4];
      readPixel(fromInfo, row + x * fromInfo.bytes, rgba);
      writePixel(toInfo, target + x * toInfo.bytes, rgba);
    }
  }
  to->UnlockRect();
  from->UnlockRect();
  return D3D_OK;
}

// Builds a managed texture from a DDS image in memory. The output is set to null once the
// arguments pass, and it receives the texture after the last level has been copied.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture) {
  if (!device || !data || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t magic;
  DdsHeader header;
  // Magic and header together take 4 + 124 = 128 bytes; anything shorter must not reach the copies
  // below.
  if (size < 4 + sizeof header) return D3DXERR_INVALIDDATA;
  // Copied out rather than read in place, because the caller's data need not be aligned.
  std::memcpy(&magic, bytes, 4);
  std::memcpy(&header, bytes + 4, sizeof header);
  if (magic != kDdsMagic || header.size != 124 || header.format.size != 32) return D3DXERR_INVALIDDATA;
  if (header.caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) return D3DXERR_INVALIDDATA;
  const D3DFORMAT format = ddsFormat(header.format);
  const FormatInfo* info = findFormat(format);
  // The size limit also keeps the byte counts summed below within reason.
  if (!info || header.width == 0 || header.height == 0 || header.width > 16384 || header.height > 16384)
    return D3DXERR_INVALIDDATA;
  const UINT full = fullMipCount(header.width, header.height);
  // A file that doesn't flag a mip count, or gives 0, holds one level.
  UINT levels = (header.flags & DDSD_MIPMAPCOUNT) && header.mipMapCount > 0 ? header.mipMapCount : 1;
  if (levels > full) return D3DXERR_INVALIDDATA;
  // Every level must be present before anything is created.
  size_t needed = 4 + sizeof header;
  // For a 4 x 4 A8R8G8B8 image with three levels this comes to 128 + 64 + 16 + 4 = 212 bytes.
  for (UINT level = 0; level < levels; ++level)
    needed += levelBytes(*info, mipExtent(header.width, level), mipExtent(header.height, level));
  if (needed > size) return D3DXERR_INVALIDDATA;

  IDirect3DTexture9* created = nullptr;
  HRESULT result =
      device->CreateTexture(header.width, header.height, levels, 0, format, D3DPOOL_MANAGED, &created, nullptr);
  if (FAILED(result)) return result;
  const uint8_t* cursor = bytes + 4 + sizeof header;
  for (UINT level = 0; level < levels; ++level) {
    const UINT w = mipExtent(header.width, level), h = mipExtent(header.height, level);
    // The file packs its rows tightly while the locked texture has its own pitch. For compressed
    // formats a row is a row of blocks.
    const size_t pitch = rowPitch(*info, w);
    const UINT rows = rowCount(*info, h);
    D3DLOCKED_RECT locked;
    result = created->LockRect(level, &locked, nullptr, 0);
    if (FAILED(result)) {
      created->Release();
      return result;
    }
    for (UINT row = 0; row < rows; ++row)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch, cursor + row * pitch,
                  pitch);
    created->UnlockRect(level);
    // The next level starts right after this one, which the size check above has already covered.
    cursor += pitch * rows;
  }
  *texture = created;
  return D3D_OK;
}

// Writes a 2D texture with its levels as a DDS image into a new buffer. It needs the texture's
// memory copy, and the buffer pointer is not set until the whole image has been put together.
HRESULT D3DXSaveTextureToFileInMemory(LPD3DXBUFFER* buffer, D3DXIMAGE_FILEFORMAT fileFormat,
                                      IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette) {
  TextureBase* base = asTextureBase(texture);
  if (!buffer || !base || fileFormat != D3DXIFF_DDS || base->type() != D3DRTYPE_TEXTURE || !base->hasMemory())
    return D3DERR_INVALIDCALL;
  auto* texture2D = static_cast<IDirect3DTexture9*>(texture);
  const FormatInfo& info = base->info();
  DdsHeader header{};
  header.size = 124;
  header.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT |
                 (info.compressed ? DDSD_LINEARSIZE : DDSD_PITCH) | (base->levels() > 1 ? DDSD_MIPMAPCOUNT : 0);
  header.width = base->width();
  header.height = base->height();
  // The field has two meanings: the bytes of the whole top level for compressed formats, the bytes
  // of one row for the others.
  header.pitchOrLinearSize =
      info.compressed ? static_cast<uint32_t>(levelBytes(info, header.width, header.height)) : rowPitch(info, header.width);
  header.mipMapCount = base->levels();
  header.format = ddsPixelFormat(base->format());
  header.caps = DDSCAPS_TEXTURE | (base->levels() > 1 ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0);
  std::vector<uint8_t> file(4 + sizeof header);
  std::memcpy(file.data(), &kDdsMagic, 4);
  std::memcpy(file.data() + 4, &header, sizeof header);
  // Largest level first with nothing in between, the order the loader reads.
  for (UINT level = 0; level < base->levels(); ++level) {
    D3DLOCKED_RECT locked;
    if (FAILED(texture2D->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
    const auto* bits = static_cast<const uint8_t*>(locked.pBits);
    file.insert(file.end(), bits, bits + base->faceBytes(level));
    texture2D->UnlockRect(level);
  }
  *buffer = makeBuffer(file.data(), file.size());
  return D3D_OK;
}

// A script on the device decides the profile, with an empty entry giving null. The pointer then
// leads into the script's own string and lasts as long as that string is unchanged.
LPCSTR D3DXGetVertexShaderProfile(IDirect3DDevice9* device) {
  if (!device) return nullptr;
  FaultScript* script = asDevice(device)->script();
  if (script) return script->vertexProfile.empty() ? nullptr : script->vertexProfile.c_str();
  return "vs_3_0";
}

LPCSTR D3DXGetPixelShaderProfile(IDirect3DDevice9* device) {
  if (!device) return nullptr;
  FaultScript* script = asDevice(device)->script();
  if (script) return script->pixelProfile.empty() ? nullptr : script->pixelProfile.c_str();
  return "ps_3_0";
}
