/*
 * Holds render and sampler settings until they are applied to a Direct3D 9 device, and wraps the
 * surface behind a depth buffer. The setters of both state classes only store engine values; the
 * device sees them when apply() is called with it. The depth buffer instead keeps its device
 * pointers from construction, because its surface is tied to that device.
 */
#pragma once
// Render states, sampler states and depth buffers on the Direct3D 9 device.

#include "ZylD3D9/D3D9.h"
#include "ZylGraphics/Render/DepthBuffer.h"
#include "ZylGraphics/Render/RenderState.h"
#include "ZylGraphics/Render/SamplerState.h"

namespace ZylGraphics {
class Texture;
}

namespace ZylD3D9Renderer {

class D3D9Renderer;

// A setter called after apply() has no effect on the device until the next apply().
class D3D9RenderState : public ZylGraphics::RenderState {
public:
    void setDepthTest(ZylGraphics::CompareFunction function) override { mDepthTest = function; }
    void setAlphaTest(ZylGraphics::CompareFunction function) override { mAlphaTest = function; }
    void setAlphaTestValue(float value) override { mAlphaReference = value; }
    void setBlendMode(ZylGraphics::BlendMode mode) override { mBlendMode = mode; }
    void setBlendModeAlpha(ZylGraphics::BlendMode mode) override { mAlphaBlendMode = mode; }
    void setCullMode(ZylGraphics::CullMode mode) override { mCullMode = mode; }
    void setDepthBias(int bias) override { mDepthBias = bias; }
    void setDepthWrite(bool enabled) override { mDepthWrite = enabled; }
    void setWireframe(bool enabled) override { mWireframe = enabled; }

    /// Writes every state, in a fixed order, with no caching.
    void apply(IDirect3DDevice9* device, bool mirrored);

private:
    ZylGraphics::CompareFunction mDepthTest = ZylGraphics::CompareLessEqual;
    ZylGraphics::CompareFunction mAlphaTest = ZylGraphics::CompareAlwaysPass;
    // Has no influence while the alpha test is CompareAlwaysPass, the default.
    float mAlphaReference = 0.0f;
    ZylGraphics::BlendMode mBlendMode = ZylGraphics::BlendNone;
    ZylGraphics::BlendMode mAlphaBlendMode = ZylGraphics::BlendNone;
    // Stored without regard to mirroring, which apply() is told on each call, so one state can
    // serve mirrored and unmirrored drawing.
    ZylGraphics::CullMode mCullMode = ZylGraphics::CullBack;
    bool mWireframe = false;
    bool mDepthWrite = true;
    int32_t mDepthBias = 0;
};

class D3D9SamplerState : public ZylGraphics::SamplerState {
public:
    void setFilter(ZylGraphics::TextureFilterMode mode) override { mFilter = mode; }
    void setAddressMode(ZylGraphics::TextureAddressMode mode) override { mAddressMode = mode; }
    void setMipmaps(bool enabled) override { mMipmaps = enabled; }

    // D3D9Mapper::getTextureFilter also needs a texture type, the device caps and an anisotropy
    // choice; none of these is stored here.
    void apply(int sampler, ZylGraphics::Texture* texture, D3D9Renderer* renderer, IDirect3DDevice9* device);

private:
    ZylGraphics::TextureFilterMode mFilter = ZylGraphics::TextureFilterLinear;
    ZylGraphics::TextureAddressMode mAddressMode = ZylGraphics::TextureAddressRepeat;
    bool mMipmaps = true;
};

// A Direct3D 9 reset fails while a depth-stencil surface is still held, so release has to come
// before the reset and restore after it.
class D3D9DepthBuffer : public ZylGraphics::DepthBuffer {
public:
    D3D9DepthBuffer(IDirect3D9* direct3D, IDirect3DDevice9* device) : mDevice(device), mDirect3D(direct3D) {}
    ~D3D9DepthBuffer() override;

    void recreate() override;
    void releaseResource() override;
    void restoreResource() override;

    // Null after construction, since the constructor makes no surface. No reference is added for
    // the caller.
    IDirect3DSurface9* getSurface() const { return mSurface; }

private:
    IDirect3DDevice9* mDevice;
    IDirect3D9* mDirect3D;
    IDirect3DSurface9* mSurface = nullptr;
};

} // namespace ZylD3D9Renderer
