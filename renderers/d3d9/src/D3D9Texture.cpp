/*
 * Creates, fills, saves and releases Direct3D 9 textures and carries them through device resets.
 * Loading has two steps: _loadStream decodes the stream into mPendingImage, then _finalize uploads
 * that image, while DDS data skips decoding and goes to D3DX as raw bytes. Both uploading and
 * restoring run through initialize, which drops the old objects before making new ones. A
 * mutex-guarded set of live textures lets a reset find those that still hold device objects after
 * the normal release pass, and a flag on each marks which to make again.
 */
#include "ZylD3D9Renderer/D3D9Texture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9Renderer/D3D9Mapper.h"
#include "ZylD3D9Renderer/D3D9Renderer.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Images/Image.h"

using namespace ZylGraphics;

namespace ZylD3D9Renderer {

namespace {

// Drops one reference and nulls the caller's pointer, so a second call does nothing. The remaining
// count is ignored; releaseTexture handles mTexture itself because it needs that count.
template <class T>
void releaseAndClear(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Without a core or a log service the text is silently dropped, so this can be called from
// destructors and during shutdown.
void logEvent(const std::string& text)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (auto* log = core ? dynamic_cast<ZylEngine::Services::LogService*>(core->findService("LogService")) : nullptr)
        log->write(text, ZylEngine::Services::Event, "", "", "");
}

Renderer& currentRenderer()
{
    Renderer* renderer = Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("No renderer for a D3D9 texture");
    return *renderer;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can have.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

/// Every texture alive, so a device reset reaches those no resource entry lists.
std::mutex gLiveMutex;
// Built on first call, so a texture constructed during static initialization still finds a ready
// set. Callers hold gLiveMutex for as long as they use the reference.
std::set<D3D9Texture*>& liveTextures()
{
    static std::set<D3D9Texture*> textures;
    return textures;
}

} // namespace

// Registers the object but makes no device texture; that waits for initialize or loadFromMemory.
D3D9Texture::D3D9Texture(IDirect3D9* direct3D, IDirect3DDevice9* device) : mDirect3D(direct3D), mDevice(device)
{
    std::lock_guard<std::mutex> lock(gLiveMutex);
    liveTextures().insert(this);
}

// Leaves the live set before anything is released, so a reset pass on another thread cannot pick
// up a half-destroyed texture. The lock ends with its block and is not held during the release. An
// image that was decoded but never finalized is freed here too.
D3D9Texture::~D3D9Texture()
{
    {
        std::lock_guard<std::mutex> lock(gLiveMutex);
        liveTextures().erase(this);
    }
    releaseTexture();
    delete mPendingImage;
    mPendingImage = nullptr;
}

void* D3D9Texture::factory(const ZylEngine::Tools::ValueMap&) { return currentRenderer().createTexture(); }

// Splits "path|mipmaps|rest". For "a.png|false|x" the bars sit at 5 and 11, so the path is "a.png"
// and the flag is the 5 characters "false"; anything after the second bar is ignored. Without a
// bar the whole text is the path and mipmaps stays true.
void D3D9Texture::splitIdentifier(const std::string& identifier, std::string& path, bool& mipmaps)
{
    const size_t bar = identifier.find('|');
    path = identifier.substr(0, bar);
    mipmaps = true;
    if (bar != std::string::npos) {
        const size_t next = identifier.find('|', bar + 1);
        mipmaps = ZylEngine::Tools::StringToBool(identifier.substr(bar + 1, next == std::string::npos ? next : next - bar - 1));
    }
}

// The base pointer and the level surface both hold references on mTexture, so they must go first;
// otherwise its final Release could not reach 0 and would be logged as still held. Size, usage,
// format and type are left alone because restoreResource builds the texture again from them.
void D3D9Texture::releaseTexture()
{
    mValid = false;
    releaseAndClear(mVolumeTexture);
    releaseAndClear(mCubeTexture);
    releaseAndClear(mBaseTexture);
    releaseAndClear(mSurface);
    if (mTexture) {
        // Mended: a texture still held elsewhere is logged and dropped instead of throwing half-way
        // through a release pass (which stopped a device reset).
        if (mTexture->Release() != 0)
            logEvent("Could not release DX9 Texture.");
        mTexture = nullptr;
    }
}

// Any throw below leaves mValid false, since releaseTexture clears it and it is set again only at
// the end.
void D3D9Texture::initialize(int width, int height, int depth, int usage, PixelFormat format, TextureType type)
{
    releaseTexture();
    // mWidth and mHeight may be adjusted below, while the mOriginal pair keeps the requested size
    // so that a restore asks for the same thing again.
    mWidth = mOriginalWidth = width;
    mHeight = mOriginalHeight = height;
    // Holds the depth here, not a mip count, and restoreResource passes it back as depth.
    mLevels = depth;
    mUsage = usage;
    Renderer& renderer = currentRenderer();
    mFormat = renderer.getSuitableTextureFormat(format);
    mTextureType = type;
    if (type != TextureType2D && type != TextureTypeVolume && type != TextureTypeOther)
        throw ZylEngine::Exception("Invalid texture type");

    const D3DPOOL pool = D3D9Mapper::getTexturePool(usage);
    // Bit 1 wins over bit 2: a usage of 3 makes a render target, not a depth-stencil texture.
    DWORD d3dUsage = (usage & 1) ? D3DUSAGE_RENDERTARGET : (usage & 2) ? D3DUSAGE_DEPTHSTENCIL : 0;
    UINT levels = 1;
    mManualMipmaps = false;
    // Bit 8 asks for a full mip chain. If the device can generate the levels, the driver fills
    // them; otherwise mManualMipmaps tells upload to filter them after copying a 2D image.
    if (usage & 8) {
        levels = D3DX_DEFAULT;
        D3DCAPS9 caps{};
        mDevice->GetDeviceCaps(&caps);
        if (caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP)
            d3dUsage |= D3DUSAGE_AUTOGENMIPMAP;
        else
            mManualMipmaps = true;
    }
    const D3DFORMAT d3dFormat = D3D9Mapper::getD3DFormat(mFormat);
    if (!D3D9Mapper::checkDeviceFormat(mDirect3D, mDevice, d3dFormat, D3DRTYPE_TEXTURE, d3dUsage))
        throw ZylEngine::Exception(type == TextureType2D ? "Format is not supported for D3D9 texture."
                                                         : "Format is not supported for D3D9 texture");
    if (type == TextureType2D) {
        // After this the texture can differ in size from the request, so code that fills it must
        // compare against mWidth and mHeight.
        if (!renderer.getNonPowerOf2TexturesSupported()) {
            mWidth = getNearestPowerOfTwo(mWidth);
            mHeight = getNearestPowerOfTwo(mHeight);
        }
        create2D(d3dUsage, levels, d3dFormat, pool);
    } else if (type == TextureTypeVolume) {
        if (FAILED(D3DXCreateVolumeTexture(mDevice, UINT(width), UINT(height), UINT(depth), levels, d3dUsage, d3dFormat,
                                           pool, &mVolumeTexture)) ||
            !mVolumeTexture) {
            mVolumeTexture = nullptr;
            throw ZylEngine::Exception("Unable to create D3D9 texture");
        }
        // Takes a second reference through the common base interface, which releaseTexture gives
        // back. mSurface stays null for volume and cube textures.
        mVolumeTexture->QueryInterface(IID_IDirect3DBaseTexture9, reinterpret_cast<void**>(&mBaseTexture));
    } else {
        // Cube faces are square, so width alone sets the size; height and depth are not used.
        if (FAILED(D3DXCreateCubeTexture(mDevice, UINT(width), levels, d3dUsage, d3dFormat, pool, &mCubeTexture)) ||
            !mCubeTexture) {
            mCubeTexture = nullptr;
            throw ZylEngine::Exception("Unable to create D3D9 texture");
        }
        mCubeTexture->QueryInterface(IID_IDirect3DBaseTexture9, reinterpret_cast<void**>(&mBaseTexture));
    }
    mValid = true;
}

// Uses the adjusted mWidth and mHeight, not the requested size. On success three pointers refer to
// the one texture: mTexture, mBaseTexture and mSurface, the last being mip level 0 that save and
// uploadAndConvert work on.
void D3D9Texture::create2D(DWORD usage, UINT levels, D3DFORMAT format, D3DPOOL pool)
{
    if (FAILED(D3DXCreateTexture(mDevice, UINT(mWidth), UINT(mHeight), levels, usage, format, pool, &mTexture)) ||
        !mTexture) {
        mTexture = nullptr;
        throw ZylEngine::Exception("Unable to create D3D9 texture");
    }
    mTexture->QueryInterface(IID_IDirect3DBaseTexture9, reinterpret_cast<void**>(&mBaseTexture));
    mTexture->GetSurfaceLevel(0, &mSurface);
}

// The image is converted first because its rows are copied byte for byte, so its pixel layout has
// to match the texture's. This changes the caller's image. A depth above 1 selects a volume
// texture, otherwise a 2D one.
void D3D9Texture::upload(Image& image, bool mipmaps)
{
    image.convert(currentRenderer().getSuitableTextureFormat(image.getFormat()));
    const TextureType type = image.getDepth() > 1 ? TextureTypeVolume : TextureType2D;
    initialize(image.getWidth(), image.getHeight(), image.getDepth(), mipmaps ? 8 : 0, image.getFormat(), type);
    const int pixel = image.getPixelSize();
    if (type == TextureType2D) {
        const Image* source = &image;
        Image resized;
        // initialize may have changed the size for devices limited to powers of two. A copy is
        // resized, so the caller's image keeps its dimensions.
        if (image.getWidth() != mWidth || image.getHeight() != mHeight) {
            resized = image;
            resized.resize(mWidth, mHeight, 1);
            source = &resized;
        }
        D3DLOCKED_RECT locked{};
        // Mended: a refused lock is reported instead of leaving the texture silently empty.
        if (FAILED(mTexture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits)
            throw ZylEngine::Exception("Unable to lock D3D9 texture");
        const size_t row = size_t(source->getWidth()) * size_t(pixel);
        // Rows are placed by Pitch, which can be larger than the pixel data. At 100 pixels of 4
        // bytes, 400 bytes are copied per row; with a Pitch of 512, row 3 starts at byte 1536.
        for (int y = 0; y < source->getHeight(); ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                        source->getPixelBytes(0, y), row);
        mTexture->UnlockRect(0);
        // Has to follow UnlockRect, because the lower levels are computed from the finished level
        // 0.
        if (mManualMipmaps)
            D3DXFilterTexture(mTexture, nullptr, 0, D3DX_DEFAULT);
    } else {
        D3DLOCKED_BOX locked{};
        if (FAILED(mVolumeTexture->LockBox(0, &locked, nullptr, D3DLOCK_DISCARD)) || !locked.pBits)
            throw ZylEngine::Exception("Unable to lock D3D9 texture");
        const size_t row = size_t(image.getWidth()) * size_t(pixel);
        // Volume data has two strides: SlicePitch steps between depth slices and RowPitch between
        // rows within a slice. Both may include padding, so each row is copied separately.
        for (int z = 0; z < image.getDepth(); ++z)
            for (int y = 0; y < image.getHeight(); ++y)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(z) * size_t(locked.SlicePitch) +
                                size_t(y) * size_t(locked.RowPitch),
                            image.getPixelBytes(0, y, z), row);
        mVolumeTexture->UnlockBox(0);
    }
}

// D3DX converts between the two surface formats, so no pixels pass through an Image. The source
// must not be null, as its size is read before the cast result is tested; a source of another
// texture class ends in the exception.
void D3D9Texture::uploadAndConvert(Texture* source, PixelFormat format, bool mipmaps)
{
    auto* from = dynamic_cast<D3D9Texture*>(source);
    initialize(source->getWidth(), source->getHeight(), 1, 0, format, TextureType2D);
    if (!from || FAILED(D3DXLoadSurfaceFromSurface(mSurface, nullptr, nullptr, from->getSurface(0), nullptr, nullptr,
                                                   0, 0)))
        throw ZylEngine::Exception("Failed converting image format. D3DXLoadSurfaceFromSurface failed.");
    if (mipmaps && FAILED(D3DXFilterTexture(mTexture, nullptr, 0, D3DX_DEFAULT)))
        throw ZylEngine::Exception("Failed converting image format. D3DXFilterTexture failed.");
    mValid = true;
}

void D3D9Texture::save(Image& image)
{
    // Render targets are not normally lockable in Direct3D 9, so the renderer reads them back
    // instead.
    if (mUsage & 1) {
        currentRenderer().getRenderTextureData(this, image);
        return;
    }
    D3DLOCKED_RECT locked{};
    if (!mSurface || FAILED(mSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits)
        throw ZylEngine::Exception("Unable to read D3D9 texture");
    // Pitch is passed along because locked rows may be padded, and the surface stays locked until
    // setData has returned.
    image.setData(locked.pBits, mWidth, mHeight, 1, mFormat, locked.Pitch);
    mSurface->UnlockRect();
}

// Does nothing for volume and cube textures, whose mTexture is null.
void D3D9Texture::generateMipMaps()
{
    if (mTexture)
        D3DXFilterTexture(mTexture, nullptr, 0, D3DX_DEFAULT);
}

// D3DX picks size, format and mip count from the data, so the fields are read back from the
// created texture instead of being set beforehand. Here mLevels really is the number of mip
// levels.
void D3D9Texture::loadFromMemory(const void* data, size_t size)
{
    releaseTexture();
    if (FAILED(D3DXCreateTextureFromFileInMemory(mDevice, data, UINT(size), &mTexture)) || !mTexture) {
        mTexture = nullptr;
        throw ZylEngine::Exception("Unable to create D3D9 texture");
    }
    D3DSURFACE_DESC description{};
    mTexture->GetLevelDesc(0, &description);
    mWidth = mOriginalWidth = int(description.Width);
    mHeight = mOriginalHeight = int(description.Height);
    mLevels = int(mTexture->GetLevelCount());
    mUsage = int(description.Usage);
    mFormat = D3D9Mapper::getPixelFormat(description.Format);
    mValid = true;
    mTexture->QueryInterface(IID_IDirect3DBaseTexture9, reinterpret_cast<void**>(&mBaseTexture));
    mTexture->GetSurfaceLevel(0, &mSurface);
}

// Direct3D 9 refuses a reset while default-pool resources exist. Textures with any of usage bits
// 1, 2 or 4 are dropped: usage 9 gives 9 & 7 = 1 and is released, while usage 8 gives 0 and stays.
void D3D9Texture::releaseResource()
{
    if (mUsage & 7)
        releaseTexture();
}

// Brings back an equivalent texture but not its former contents, which must be drawn or uploaded
// again. The mask has to match releaseResource.
void D3D9Texture::restoreResource()
{
    if (mUsage & 7)
        initialize(mOriginalWidth, mOriginalHeight, mLevels, mUsage, mFormat, mTextureType);
}

// Mended: a device reset released the render targets the resource manager lists, and only
// those. A texture whose entry another took (a second texture made under its name, as two
// characters of one instance id name their compositors' textures alike) kept its render target,
// and the device refused every reset, so no window size could be changed. The renderer now
// gives back the rest itself and makes them again after the reset.
void D3D9Texture::releaseUnlisted(IDirect3DDevice9* device)
{
    std::lock_guard<std::mutex> lock(gLiveMutex);
    // Textures the resource manager already released have a null mBaseTexture and are passed over,
    // so they are not flagged and not restored twice. The mutex is not recursive, so nothing
    // called in this loop may create or destroy a D3D9Texture.
    for (D3D9Texture* texture : liveTextures())
        if (texture->mDevice == device && (texture->mUsage & 7) && texture->mBaseTexture) {
            texture->releaseResource();
            texture->mReleasedUnlisted = true;
        }
}

// Collects the flagged textures under the lock and restores them after it is dropped, because
// restoring calls into the renderer, and a texture constructed there would wait on the same mutex
// forever.
void D3D9Texture::restoreUnlisted(IDirect3DDevice9* device)
{
    std::vector<D3D9Texture*> released;
    {
        std::lock_guard<std::mutex> lock(gLiveMutex);
        for (D3D9Texture* texture : liveTextures())
            if (texture->mDevice == device && texture->mReleasedUnlisted) {
                texture->mReleasedUnlisted = false;
                released.push_back(texture);
            }
    }
    for (D3D9Texture* texture : released) {
        // Caught per texture, so one failure is logged and the others are still restored.
        try {
            texture->restoreResource();
        } catch (const ZylEngine::Exception& error) {
            logEvent(std::string("A render target could not be made again after a reset: ") + error.what());
        }
    }
}

// Decodes on the CPU and makes no device call; the device work waits for _finalize. The type comes
// from the text after the last dot of the path, and a path without a dot is rejected.
void D3D9Texture::_loadStream(ZylEngine::Base::Stream* stream, void*, bool)
{
    std::string path;
    bool mipmaps = true;
    splitIdentifier(getResourceID(), path, mipmaps);
    const auto parts = ZylEngine::Tools::SplitString(path, ".");
    if (parts.size() < 2)
        throw ZylEngine::Exception("Image Type could not be identified - " + path);
    // Mended: the extension is lower-cased before a codec is chosen, as image files are opened
    // elsewhere; "a.PNG" found no codec.
    const std::string extension = lowerCase(parts.back());
    // DDS is not decoded here; with no pending image, _finalize reads the stream itself.
    if (extension == "dds")
        return;
    // If reading throws, the new image is freed and an earlier pending one stays in place.
    auto image = std::make_unique<Image>();
    image->read(*stream, extension);
    delete mPendingImage;
    mPendingImage = image.release();
}

void D3D9Texture::_finalize(ZylEngine::Base::Stream* stream, void*)
{
    std::string path;
    bool mipmaps = true;
    splitIdentifier(getResourceID(), path, mipmaps);
    if (mPendingImage) {
        // Ownership moves to the local pointer and the member is cleared before upload, so a throw
        // there frees the image once and the destructor finds null.
        std::unique_ptr<Image> image(mPendingImage);
        mPendingImage = nullptr;
        upload(*image, mipmaps);
        return;
    }
    if (!stream)
        return;
    // Checked before the cast to size_t, where a negative size would become a huge allocation.
    const long size = stream->getSize();
    if (size <= 0)
        throw ZylEngine::Exception("Unable to create D3D9 texture");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // Rewinds because the stream may already have been read from. A short read throws before D3DX
    // sees incomplete data.
    stream->seek(0);
    if (stream->readData(bytes.data(), size) != size)
        throw ZylEngine::Exception("Unable to create D3D9 texture");
    loadFromMemory(bytes.data(), bytes.size());
}

void D3D9Texture::_saveStream(ZylEngine::Base::Stream* stream)
{
    std::string path;
    bool mipmaps = true;
    // Mended: options after "|" are stripped before the extension is taken.
    splitIdentifier(getResourceID(), path, mipmaps);
    const std::string extension = lowerCase(ZylEngine::Tools::GetStringFileExtension(path));
    Image image;
    save(image);
    if (extension != "dds") {
        image.write(*stream, extension);
        return;
    }
    // DDS: encoded in-process as DXT5 (no converter process, no temporary files). Everything is
    // encoded before the first byte reaches the stream, so a failure leaves nothing half-written.
    image.convert(PixelFormat::BGRA8);
    IDirect3DTexture9* plain = nullptr;
    IDirect3DTexture9* packed = nullptr;
    IDirect3DSurface9* plainSurface = nullptr;
    IDirect3DSurface9* packedSurface = nullptr;
    ID3DXBuffer* encoded = nullptr;
    // Shared by the success and failure paths; pointers that were never filled are null and
    // skipped.
    auto cleanup = [&] {
        releaseAndClear(plainSurface);
        releaseAndClear(packedSurface);
        releaseAndClear(plain);
        releaseAndClear(packed);
        releaseAndClear(encoded);
    };
    // Each step below runs only while ok is true, so the first failure skips the rest and reaches
    // the single error exit. A8R8G8B8 lies in memory as B, G, R, A, matching the converted image,
    // so its rows need no reordering. Both textures have one level, so the saved file carries no
    // mipmaps.
    bool ok = SUCCEEDED(D3DXCreateTexture(mDevice, UINT(image.getWidth()), UINT(image.getHeight()), 1, 0,
                                          D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain)) &&
              plain;
    ok = ok && SUCCEEDED(D3DXCreateTexture(mDevice, UINT(image.getWidth()), UINT(image.getHeight()), 1, 0, D3DFMT_DXT5,
                                           D3DPOOL_SYSTEMMEM, &packed)) &&
         packed;
    D3DLOCKED_RECT locked{};
    ok = ok && SUCCEEDED(plain->LockRect(0, &locked, nullptr, 0)) && locked.pBits;
    if (ok) {
        for (int y = 0; y < image.getHeight(); ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), image.getPixelBytes(0, y),
                        size_t(image.getWidth()) * 4);
        // Must come before the surface copy below, which needs to lock the same level.
        plain->UnlockRect(0);
    }
    ok = ok && SUCCEEDED(plain->GetSurfaceLevel(0, &plainSurface)) && SUCCEEDED(packed->GetSurfaceLevel(0, &packedSurface));
    // Compresses into DXT5. Both surfaces have the same size, so no filtering is needed.
    ok = ok && SUCCEEDED(D3DXLoadSurfaceFromSurface(packedSurface, nullptr, nullptr, plainSurface, nullptr, nullptr,
                                                    D3DX_FILTER_NONE, 0));
    ok = ok && SUCCEEDED(D3DXSaveTextureToFileInMemory(&encoded, D3DXIFF_DDS, packed, nullptr)) && encoded;
    if (!ok) {
        cleanup();
        logEvent("Failure converting file to dds " + getResourceID());
        throw ZylEngine::Exception("Failure converting file to dds " + getResourceID());
    }
    const long size = long(encoded->GetBufferSize());
    const long written = stream->writeData(encoded->GetBufferPointer(), size);
    // Runs after the write, which reads from the encoded buffer, and before the length check, so a
    // short write throws without leaking the Direct3D objects.
    cleanup();
    if (written != size)
        throw ZylEngine::Exception("Failure converting file to dds " + getResourceID());
}

} // namespace ZylD3D9Renderer
