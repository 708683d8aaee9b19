#pragma once
// The Direct3D 9 form of the render core's texture resource.

#include "ZylD3D9/D3D9.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylEngine::Tools {
class Buffer;
}

namespace ZylD3D9Renderer {

class D3D9Texture : public ZylGraphics::Texture {
public:
    D3D9Texture(IDirect3D9* direct3D, IDirect3DDevice9* device);
    ~D3D9Texture() override;

    /// Class-factory creator ("Texture"): a texture of the current renderer.
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override;
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override;
    /// Encodes level 0 by the identifier's extension; DDS is written as DXT5 in-process. A failure
    /// throws before anything reaches the stream.
    void _saveStream(ZylEngine::Base::Stream* stream) override;
    void releaseResource() override;
    void restoreResource() override;
    /// Before a reset of the device: releases the render targets of every texture on it that
    /// still holds one (those the resource manager did not reach), and after the reset makes
    /// them again.
    static void releaseUnlisted(IDirect3DDevice9* device);
    static void restoreUnlisted(IDirect3DDevice9* device);

    void initialize(int width, int height, int depth, int usage, ZylGraphics::PixelFormat format,
                    TextureType type) override;
    void upload(ZylGraphics::Image& image, bool mipmaps) override;
    void uploadAndConvert(ZylGraphics::Texture* source, ZylGraphics::PixelFormat format, bool mipmaps) override;
    void save(ZylGraphics::Image& image) override;
    using ZylGraphics::Texture::save;
    void generateMipMaps() override;

    void loadFromMemory(const void* data, size_t size);
    /// Gives back every device object; a texture that will not release is logged and dropped.
    void releaseTexture();
    std::string getTypeName() const { return "Texture"; }

    IDirect3DBaseTexture9* getBaseTexture() const { return mBaseTexture; }
    IDirect3DSurface9* getSurface(int level = 0) const { return mSurface; }
    IDirect3DTexture9* getD3DTexture() const { return mTexture; }

    /// The file path and mipmaps option of a texture identifier ("path|false").
    static void splitIdentifier(const std::string& identifier, std::string& path, bool& mipmaps);

private:
    void create2D(DWORD usage, UINT levels, D3DFORMAT format, D3DPOOL pool);

    IDirect3D9* mDirect3D;
    IDirect3DDevice9* mDevice;
    IDirect3DCubeTexture9* mCubeTexture = nullptr;
    IDirect3DBaseTexture9* mBaseTexture = nullptr;
    IDirect3DVolumeTexture9* mVolumeTexture = nullptr;
    IDirect3DSurface9* mSurface = nullptr;
    IDirect3DTexture9* mTexture = nullptr;
    bool mManualMipmaps = true;
    bool mReleasedUnlisted = false;
};

} // namespace ZylD3D9Renderer
