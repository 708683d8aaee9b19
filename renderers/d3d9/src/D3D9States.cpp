/*
 * Turns stored drawing settings into Direct3D 9 device state and owns a depth-stencil surface that
 * can be dropped and made again. Both apply methods send their fields through D3D9Mapper straight
 * to the device and remember nothing of what was set before. The depth buffer keeps one surface
 * pointer, where null means there is nothing to release.
 */
#include "ZylD3D9Renderer/D3D9States.h"

#include <cstring>

#include "ZylD3D9Renderer/D3D9Mapper.h"
#include "ZylD3D9Renderer/D3D9Renderer.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylD3D9Renderer {

void D3D9RenderState::apply(IDirect3DDevice9* device, bool mirrored)
{
    // The same two variables carry the colour pair first and the alpha pair second, so each pair
    // must be sent before the next mapping call overwrites it.
    D3DBLEND source, destination;
    D3D9Mapper::getBlendFunctions(mBlendMode, source, destination);
    device->SetRenderState(D3DRS_SRCBLEND, source);
    device->SetRenderState(D3DRS_DESTBLEND, destination);
    D3D9Mapper::getBlendFunctions(mAlphaBlendMode, source, destination);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, source);
    device->SetRenderState(D3DRS_DESTBLENDALPHA, destination);
    device->SetRenderState(D3DRS_CULLMODE, D3D9Mapper::getCullMode(mCullMode, mirrored));
    device->SetRenderState(D3DRS_FILLMODE, mWireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    if (mAlphaTest == ZylGraphics::CompareAlwaysPass) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    } else {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3D9Mapper::getCompareFunction(mAlphaTest));
        // The reference is scaled to 0..255 and truncated: 0.5 gives 127.5, sent as 127.
        device->SetRenderState(D3DRS_ALPHAREF, DWORD(int(mAlphaReference * 255.0f)));
    }
    if (mDepthTest == ZylGraphics::CompareAlwaysPass) {
        // Direct3D 9 writes no depth while ZENABLE is off, so mDepthWrite has no effect in this
        // case.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    } else {
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3D9Mapper::getCompareFunction(mDepthTest));
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, mDepthWrite ? 1 : 0);
    // Widened before negation so the smallest 32-bit value cannot overflow. A bias of 15 becomes
    // -15 / 983040, about -0.0000153, which moves the surface nearer.
    const float bias = float(double(-int64_t(mDepthBias)) / 983040.0); // 0 gives +0.0
    DWORD bits;
    // The device expects the float's bit pattern in a DWORD; a numeric cast would turn such small
    // fractions into 0.
    std::memcpy(&bits, &bias, sizeof bits);
    device->SetRenderState(D3DRS_DEPTHBIAS, bits);
}

void D3D9SamplerState::apply(int sampler, ZylGraphics::Texture* texture, D3D9Renderer* renderer,
                             IDirect3DDevice9* device)
{
    const DWORD address = D3D9Mapper::getTextureAddressMode(mAddressMode);
    device->SetSamplerState(DWORD(sampler), D3DSAMP_ADDRESSU, address);
    device->SetSamplerState(DWORD(sampler), D3DSAMP_ADDRESSV, address);
    device->SetSamplerState(DWORD(sampler), D3DSAMP_ADDRESSW, address);
    const bool anisotropic = renderer->getAnisotropyEnabled();
    const D3DCAPS9& caps = renderer->getDeviceCaps();
    // An empty sampler slot is filtered as if it held a 2D texture.
    const ZylGraphics::Texture::TextureType type =
        texture ? texture->getTextureType() : ZylGraphics::Texture::TextureType2D;
    device->SetSamplerState(DWORD(sampler), D3DSAMP_MINFILTER,
                            D3D9Mapper::getTextureFilter(anisotropic, 1, mFilter, type, caps));
    device->SetSamplerState(DWORD(sampler), D3DSAMP_MAGFILTER,
                            D3D9Mapper::getTextureFilter(anisotropic, 0, mFilter, type, caps));
    // With mipmaps off the mip filter is mapped from TextureFilterNone, whatever mFilter says.
    device->SetSamplerState(
        DWORD(sampler), D3DSAMP_MIPFILTER,
        D3D9Mapper::getTextureFilter(anisotropic, 2, mMipmaps ? mFilter : ZylGraphics::TextureFilterNone, type, caps));
}

D3D9DepthBuffer::~D3D9DepthBuffer() { releaseResource(); }

void D3D9DepthBuffer::recreate()
{
    releaseResource();
    restoreResource();
}

void D3D9DepthBuffer::releaseResource()
{
    if (mSurface) {
        mSurface->Release();
        mSurface = nullptr;
    }
}

void D3D9DepthBuffer::restoreResource()
{
    // An earlier surface is given back first so that a second restore cannot leak it.
    releaseResource();
    mSurface = D3D9Mapper::createDepthStencilSurface(mDirect3D, mDevice, mWidth, mHeight, false);
}

} // namespace ZylD3D9Renderer
