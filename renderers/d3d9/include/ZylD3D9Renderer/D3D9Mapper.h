#pragma once
// Translation tables between the render core's enumerations and Direct3D 9 values, and the two
// device operations the resources share (format check, depth-stencil surface with probing).

#include "ZylD3D9/D3D9.h"
#include "ZylGraphics/Images/PixelFormat.h"
#include "ZylGraphics/Render/RenderEnums.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"

namespace ZylD3D9Renderer {

class D3D9Mapper {
public:
    /// Throws "Invalid blend mode given to D3D9Mapper::getBlendFunctions" for an unknown mode.
    static void getBlendFunctions(ZylGraphics::BlendMode mode, D3DBLEND& source, D3DBLEND& destination);
    static DWORD getCompareFunction(ZylGraphics::CompareFunction function);
    static DWORD getCullMode(ZylGraphics::CullMode mode, bool mirrored);
    /// By engine number: 0 invert, 1 to 5 as Direct3D, 6 and 7 the wrapping increment and decrement.
    static DWORD getStencilOperation(int operation);
    static DWORD getTextureAddressMode(ZylGraphics::TextureAddressMode mode);
    /// stage: 0 magnification, 1 minification, 2 mip filter.
    static DWORD getTextureFilter(bool anisotropic, int stage, ZylGraphics::TextureFilterMode mode,
                                  ZylGraphics::Texture::TextureType type, const D3DCAPS9& caps);
    static D3DFORMAT getD3DFormat(ZylGraphics::PixelFormat format);
    static ZylGraphics::PixelFormat getPixelFormat(D3DFORMAT format);
    static DWORD getBufferUsage(int usage);
    static D3DPOOL getBufferPool(int usage);
    static D3DPOOL getTexturePool(int usage);
    static DWORD getLockFlags(ZylGraphics::LockMode mode, int usage);
    /// 0 for an unknown type, leaving primitiveCount unchanged.
    static D3DPRIMITIVETYPE getPrimitiveType(int type, int count, int& primitiveCount);
    /// Throws "Unsupported D3D9 component type: SHORT1" / "...SHORT3".
    static BYTE getDeclarationType(ZylGraphics::VertexComponentType type);
    static BYTE getDeclarationUsage(ZylGraphics::VertexComponentSemantic semantic);
    static bool checkDeviceFormat(IDirect3D9* direct3D, IDirect3DDevice9* device, D3DFORMAT format,
                                  D3DRESOURCETYPE type, DWORD usage);
    /// Throws "The rendering device could not supply a valid depth buffer." when no candidate works.
    static IDirect3DSurface9* createDepthStencilSurface(IDirect3D9* direct3D, IDirect3DDevice9* device, int width,
                                                        int height, bool stencil);
    /// Whether a depth-stencil format carries stencil bits.
    static bool hasStencil(D3DFORMAT format);
};

} // namespace ZylD3D9Renderer
