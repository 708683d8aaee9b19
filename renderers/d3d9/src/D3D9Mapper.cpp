/*
 * Translates engine values into the constants Direct3D 9 expects and picks depth formats the
 * hardware supports. The methods keep no state: callers pass in a value, usage bits or the device
 * and get back flags, a format or a surface. Usage bit 2 is read the same way for buffer usage,
 * buffer pool and lock flags, so these three have to change together. A value without a
 * counterpart yields a fallback result in some methods and an exception in others.
 */
#include "ZylD3D9Renderer/D3D9Mapper.h"

#include "ZylEngine/Exception.h"

using namespace ZylGraphics;

namespace ZylD3D9Renderer {

void D3D9Mapper::getBlendFunctions(BlendMode mode, D3DBLEND& source, D3DBLEND& destination)
{
    switch (mode) {
    case BlendAdditive: source = D3DBLEND_ONE; destination = D3DBLEND_ONE; return;
    case BlendModulative: source = D3DBLEND_ZERO; destination = D3DBLEND_SRCCOLOR; return;
    case BlendModulateAlpha: source = D3DBLEND_ZERO; destination = D3DBLEND_SRCALPHA; return;
    case BlendAlpha: source = D3DBLEND_SRCALPHA; destination = D3DBLEND_INVSRCALPHA; return;
    // The colour is taken as already multiplied by its alpha, hence the source factor of one.
    case BlendKeepAlpha: source = D3DBLEND_ONE; destination = D3DBLEND_INVSRCALPHA; return;
    case BlendNone: source = D3DBLEND_ONE; destination = D3DBLEND_ZERO; return;
    case BlendInvert: source = D3DBLEND_INVDESTCOLOR; destination = D3DBLEND_ZERO; return;
    case BlendOne: source = D3DBLEND_ZERO; destination = D3DBLEND_ONE; return;
    }
    throw ZylEngine::Exception("Invalid blend mode given to D3D9Mapper::getBlendFunctions");
}

DWORD D3D9Mapper::getCompareFunction(CompareFunction function)
{
    switch (function) {
    case CompareAlwaysPass: return D3DCMP_ALWAYS;
    case CompareNeverPass: return D3DCMP_NEVER;
    case CompareGreaterEqual: return D3DCMP_GREATEREQUAL;
    case CompareLessEqual: return D3DCMP_LESSEQUAL;
    case CompareEqual: return D3DCMP_EQUAL;
    case CompareGreater: return D3DCMP_GREATER;
    case CompareLess: return D3DCMP_LESS;
    }
    return 0;
}

// A mirrored view reverses the winding of triangles on screen, so the culled direction is swapped
// with it; otherwise the wrong sides would vanish.
DWORD D3D9Mapper::getCullMode(CullMode mode, bool mirrored)
{
    switch (mode) {
    case CullFront: return mirrored ? D3DCULL_CW : D3DCULL_CCW;
    case CullBack: return mirrored ? D3DCULL_CCW : D3DCULL_CW;
    case CullNone: return D3DCULL_NONE;
    }
    return 0;
}

DWORD D3D9Mapper::getStencilOperation(int operation)
{
    switch (operation) {
    case 0: return D3DSTENCILOP_INVERT;
    case 1: return D3DSTENCILOP_KEEP;
    case 2: return D3DSTENCILOP_ZERO;
    case 3: return D3DSTENCILOP_REPLACE;
    case 4: return D3DSTENCILOP_INCRSAT;
    case 5: return D3DSTENCILOP_DECRSAT;
    case 6: return D3DSTENCILOP_INCR;
    case 7: return D3DSTENCILOP_DECR;
    }
    return 0;
}

DWORD D3D9Mapper::getTextureAddressMode(TextureAddressMode mode)
{
    switch (mode) {
    case TextureAddressRepeat: return D3DTADDRESS_WRAP;
    case TextureAddressMirror: return D3DTADDRESS_MIRROR;
    case TextureAddressClamp: return D3DTADDRESS_CLAMP;
    }
    return 0;
}

// Stage 0 is magnification, 1 minification and 2 the choice between mip levels. The capability
// word depends on the texture type, as a device may filter plain, volume and cube textures
// differently. An unlisted type leaves it 0, so linear falls back to point in the first two stages
// and the third gets D3DTEXF_NONE.
DWORD D3D9Mapper::getTextureFilter(bool anisotropic, int stage, TextureFilterMode mode, Texture::TextureType type,
                                   const D3DCAPS9& caps)
{
    DWORD word = 0;
    switch (int(type)) {
    case 1: word = caps.TextureFilterCaps; break;
    case 2: word = caps.VolumeTextureFilterCaps; break;
    case 3: word = caps.CubeTextureFilterCaps; break;
    default: break;
    }
    const DWORD best = anisotropic ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
    if (stage == 0 || stage == 1) {
        const DWORD linearBit = stage == 0 ? D3DPTFILTERCAPS_MAGFLINEAR : D3DPTFILTERCAPS_MINFLINEAR;
        switch (mode) {
        case TextureFilterLinear: return (word & linearBit) ? best : D3DTEXF_POINT;
        case TextureFilterNearest:
        case TextureFilterNone: return D3DTEXF_POINT;
        }
        return D3DTEXF_NONE;
    }
    if (stage == 2) {
        if (mode == TextureFilterLinear) {
            if (word & D3DPTFILTERCAPS_MIPFLINEAR)
                return best;
            return (word & D3DPTFILTERCAPS_MIPFPOINT) ? D3DTEXF_POINT : D3DTEXF_NONE;
        }
        if (mode == TextureFilterNearest)
            return (word & D3DPTFILTERCAPS_MIPFPOINT) ? D3DTEXF_POINT : D3DTEXF_NONE;
    }
    return D3DTEXF_NONE;
}

// Direct3D names the channels from the highest bit down, so A8R8G8B8 lies in memory as blue,
// green, red, alpha and matches BGRA8. A format without a case, such as RGBA8, becomes
// D3DFMT_UNKNOWN.
D3DFORMAT D3D9Mapper::getD3DFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Default:
    case PixelFormat::BGRA8: return D3DFMT_A8R8G8B8;
    case PixelFormat::BGR8: return D3DFMT_R8G8B8;
    case PixelFormat::RGBA32F: return D3DFMT_A32B32G32R32F;
    case PixelFormat::RGBA16F: return D3DFMT_A16B16G16R16F;
    case PixelFormat::R32F: return D3DFMT_R32F;
    case PixelFormat::R16F: return D3DFMT_R16F;
    case PixelFormat::A8: return D3DFMT_A8;
    case PixelFormat::A2R10G10B10: return D3DFMT_A2R10G10B10;
    case PixelFormat::DXT1: return D3DFMT_DXT1;
    case PixelFormat::DXT2: return D3DFMT_DXT2;
    case PixelFormat::DXT3: return D3DFMT_DXT3;
    case PixelFormat::DXT4: return D3DFMT_DXT4;
    case PixelFormat::DXT5: return D3DFMT_DXT5;
    case PixelFormat::D24X8: return D3DFMT_D24X8;
    default: return D3DFMT_UNKNOWN;
    }
}

PixelFormat D3D9Mapper::getPixelFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8: return PixelFormat::BGRA8;
    case D3DFMT_R8G8B8: return PixelFormat::BGR8;
    case D3DFMT_A16B16G16R16F: return PixelFormat::RGBA16F;
    case D3DFMT_R32F: return PixelFormat::R32F;
    case D3DFMT_R16F: return PixelFormat::R16F;
    case D3DFMT_A8: return PixelFormat::A8;
    case D3DFMT_A2R10G10B10: return PixelFormat::A2R10G10B10;
    case D3DFMT_DXT1: return PixelFormat::DXT1;
    case D3DFMT_DXT2: return PixelFormat::DXT2;
    case D3DFMT_DXT3: return PixelFormat::DXT3;
    case D3DFMT_DXT4: return PixelFormat::DXT4;
    case D3DFMT_DXT5: return PixelFormat::DXT5;
    case D3DFMT_D24X8: return PixelFormat::D24X8;
    default: return PixelFormat::Unknown;
    }
}

DWORD D3D9Mapper::getBufferUsage(int usage)
{
    DWORD bits = 0;
    if (usage & 2)
        bits |= D3DUSAGE_DYNAMIC;
    if (usage & 4)
        bits |= D3DUSAGE_WRITEONLY;
    return bits;
}

// Direct3D refuses dynamic buffers in the managed pool, so bit 2 selects the default pool here as
// well. Managed buffers survive a device reset; default-pool ones have to be released before it.
D3DPOOL D3D9Mapper::getBufferPool(int usage) { return (usage & 2) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED; }

// Textures differ from buffers: one of the three lowest bits is enough for the default pool.
D3DPOOL D3D9Mapper::getTexturePool(int usage) { return (usage & 7) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED; }

// Discard hands out fresh memory instead of waiting for the GPU and is valid for dynamic buffers,
// hence the test of bit 2. The old contents are lost, so the writer has to fill in anew what will
// be drawn.
DWORD D3D9Mapper::getLockFlags(LockMode mode, int usage)
{
    switch (int(mode)) {
    case 1: return (usage & 2) ? D3DLOCK_DISCARD : 0;
    case 2: return D3DLOCK_READONLY;
    default: return 0;
    }
}

// Six vertices make 2 triangles as a list and 4 as a strip or fan, 3 lines as a list and 5 as a
// strip. Leftover vertices of a list are dropped by the integer division. For an unknown type
// primitiveCount stays untouched, so the caller sets it beforehand.
D3DPRIMITIVETYPE D3D9Mapper::getPrimitiveType(int type, int count, int& primitiveCount)
{
    switch (type) {
    case 0: primitiveCount = count / 3; return D3DPT_TRIANGLELIST;
    case 1: primitiveCount = count - 2; return D3DPT_TRIANGLESTRIP;
    case 2: primitiveCount = count - 2; return D3DPT_TRIANGLEFAN;
    case 3: primitiveCount = count / 2; return D3DPT_LINELIST;
    case 4: primitiveCount = count - 1; return D3DPT_LINESTRIP;
    case 5: primitiveCount = count; return D3DPT_POINTLIST;
    }
    return D3DPRIMITIVETYPE(0);
}

BYTE D3D9Mapper::getDeclarationType(VertexComponentType type)
{
    switch (type) {
    case ComponentFloat1: return D3DDECLTYPE_FLOAT1;
    case ComponentFloat2: return D3DDECLTYPE_FLOAT2;
    case ComponentFloat3: return D3DDECLTYPE_FLOAT3;
    case ComponentFloat4: return D3DDECLTYPE_FLOAT4;
    // Direct3D 9 has no declaration type of one or three shorts, so these stop the building of the
    // declaration instead of being read with a wrong size.
    case ComponentShort1: throw ZylEngine::Exception("Unsupported D3D9 component type: SHORT1");
    case ComponentShort2: return D3DDECLTYPE_SHORT2;
    case ComponentShort3: throw ZylEngine::Exception("Unsupported D3D9 component type: SHORT3");
    case ComponentShort4: return D3DDECLTYPE_SHORT4;
    case ComponentUByte4: return D3DDECLTYPE_UBYTE4;
    case ComponentPackedColor: return D3DDECLTYPE_D3DCOLOR;
    }
    return D3DDECLTYPE_FLOAT1;
}

BYTE D3D9Mapper::getDeclarationUsage(VertexComponentSemantic semantic)
{
    switch (semantic) {
    case SemanticPosition: return D3DDECLUSAGE_POSITION;
    case SemanticTextureCoordinate: return D3DDECLUSAGE_TEXCOORD;
    case SemanticNormal: return D3DDECLUSAGE_NORMAL;
    case SemanticBinormal: return D3DDECLUSAGE_BINORMAL;
    case SemanticTangent: return D3DDECLUSAGE_TANGENT;
    case SemanticColor: return D3DDECLUSAGE_COLOR;
    case SemanticBlendWeights: return D3DDECLUSAGE_BLENDWEIGHT;
    case SemanticBlendIndices: return D3DDECLUSAGE_BLENDINDICES;
    }
    return D3DDECLUSAGE_POSITION;
}

bool D3D9Mapper::checkDeviceFormat(IDirect3D9* direct3D, IDirect3DDevice9* device, D3DFORMAT format,
                                   D3DRESOURCETYPE type, DWORD usage)
{
    D3DDISPLAYMODE mode{};
    device->GetDisplayMode(0, &mode);
    return SUCCEEDED(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, usage, type, format));
}

// Tries the formats in order of preference and returns the first that passes the check and can be
// created; a failed creation moves on to the next. The caller owns the returned surface.
IDirect3DSurface9* D3D9Mapper::createDepthStencilSurface(IDirect3D9* direct3D, IDirect3DDevice9* device, int width,
                                                         int height, bool stencil)
{
    static const D3DFORMAT withStencil[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1};
    // With no stencil asked for, 32 depth bits come first, but formats with stencil bits still
    // qualify, so the result may have some.
    static const D3DFORMAT without[] = {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D24X8, D3DFMT_D16};
    const D3DFORMAT* begin = stencil ? withStencil : without;
    const size_t count = stencil ? std::size(withStencil) : std::size(without);
    for (size_t i = 0; i < count; ++i) {
        if (!checkDeviceFormat(direct3D, device, begin[i], D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL))
            continue;
        IDirect3DSurface9* surface = nullptr;
        device->CreateDepthStencilSurface(UINT(width), UINT(height), begin[i], D3DMULTISAMPLE_NONE, 0, FALSE, &surface,
                                          nullptr);
        if (surface)
            return surface;
    }
    throw ZylEngine::Exception("The rendering device could not supply a valid depth buffer.");
}

// Has to name the same formats as the stencil list in createDepthStencilSurface; the renderer's
// clear relies on it to decide whether a stencil clear is possible.
bool D3D9Mapper::hasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D15S1;
}

} // namespace ZylD3D9Renderer
