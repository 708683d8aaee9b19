/*
 * Implements the D3D9 resource objects (surfaces, textures, buffers, declarations and shaders)
 * over a GL back end. Locks hand out pointers into CPU memory held by the object, and unlocking a
 * texture or buffer that was not locked read-only uploads that memory when a GL object exists.
 * Texture interfaces and level surfaces share one path: they convert their arguments and call
 * TextureBase::lock and unlock. Each object keeps an internal reference on its device, because the
 * destructors still need the device to reach GL and to report default-pool objects. Where the
 * device has no back end, the GL steps are skipped.
 */
#include <algorithm>
#include <atomic>
#include <cstring>

#include "GLBackend.h"
#include "Internal.h"

namespace ZylD3D9 {

namespace {
// Counting starts at 1, so no surface gets serial 0. It is atomic so that surfaces created on
// different threads still get distinct serials.
std::atomic<uint64_t> sSerial{1};

// Shared body of the GetDevice methods. The reference added here belongs to the caller, who must
// release it.
HRESULT giveDevice(Device* device, IDirect3DDevice9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  device->AddRef();
  *out = device;
  return D3D_OK;
}
}  // namespace

// The device is held by an internal reference, separate from the external ones that applications
// count.
DeviceChild::DeviceChild(Device* device) : mDevice(device) { mDevice->addInternal(); }

// As the base destructor, this runs after the bodies of the derived destructors, so those can
// still use mDevice. Releasing the reference any earlier could leave them with a dead device.
DeviceChild::~DeviceChild() { mDevice->releaseInternal(); }

Device* asDevice(IDirect3DDevice9* device) { return static_cast<Device*>(device); }

Surface* asSurface(IDirect3DSurface9* surface) { return static_cast<Surface*>(surface); }

// Returns null both for a null texture and for a resource type outside the three handled here, so
// callers have to check the result.
TextureBase* asTextureBase(IDirect3DBaseTexture9* texture) {
  if (!texture) return nullptr;
  switch (texture->GetType()) {
    // The cast goes down through the exact interface to the concrete class, and the return
    // converts that to TextureBase. The interface does not derive from TextureBase, so a direct
    // cast between them is not possible.
    case D3DRTYPE_TEXTURE: return static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture));
    case D3DRTYPE_VOLUMETEXTURE: return static_cast<VolumeTexture*>(static_cast<IDirect3DVolumeTexture9*>(texture));
    case D3DRTYPE_CUBETEXTURE: return static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture));
    default: return nullptr;
  }
}

// ---- Surface ----

Surface::Surface(Device* device, Kind kind, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
                 D3DMULTISAMPLE_TYPE samples)
    : DeviceChild(device), mKind(kind), mFormat(format), mInfo(findFormat(format)), mWidth(width), mHeight(height),
      mPool(pool), mUsage(usage), mSamples(samples), mSerial(sSerial++) {
  // Other kinds get no CPU memory, which is why LockRect accepts only system memory among the
  // standalone surfaces.
  if (kind == Kind::SystemMemory) mMemory.assign(levelBytes(*mInfo, width, height), 0);
  if (pool == D3DPOOL_DEFAULT) mDevice->onDefaultPoolCreated();
}

// A level surface copies its description from the texture and owns no pixels. It does not report
// itself as a default-pool object, since the texture has already done so.
Surface::Surface(TextureBase* container, UINT face, UINT level)
    : DeviceChild(container->device()), mKind(Kind::TextureLevel), mContainer(container), mFace(face),
      mLevel(level), mFormat(container->format()), mInfo(&container->info()), mWidth(container->width(level)),
      mHeight(container->height(level)), mPool(container->pool()), mUsage(container->usage()),
      mSamples(D3DMULTISAMPLE_NONE), mSerial(sSerial++) {}

// The GL side goes first, while the device reference is still held. The default-pool count drops
// only for standalone surfaces, matching the constructor that raised it.
Surface::~Surface() {
  if (GLBackend* gl = mDevice->gl()) {
    gl->makeCurrent();
    gl->destroySurface(*this);
  }
  if (!mContainer && mPool == D3DPOOL_DEFAULT) mDevice->onDefaultPoolDestroyed();
}

// A level surface has no count of its own in use: its references go to the texture. Holding one
// level therefore keeps the whole texture alive, and the surface itself lives until the texture
// clears mSurfaces.
ULONG Surface::AddRef() { return mContainer ? mContainer->counted().addExternal() : addExternal(); }

ULONG Surface::Release() { return mContainer ? mContainer->counted().releaseExternal() : releaseExternal(); }

// Internal references follow the same routing as external ones. The Counted:: qualifier is needed,
// as an unqualified call would call this method again without end.
void Surface::addInternal() {
  if (mContainer)
    mContainer->counted().addInternal();
  else
    Counted::addInternal();
}

void Surface::releaseInternal() {
  if (mContainer)
    mContainer->counted().releaseInternal();
  else
    Counted::releaseInternal();
}

void* Surface::findInterface(REFIID riid) {
  // The result travels as void*, so it must already point at the interface part of the object. One
  // pointer serves both ids because IDirect3DSurface9 derives from IDirect3DResource9.
  if (riid == IID_IDirect3DSurface9 || riid == IID_IDirect3DResource9) return static_cast<IDirect3DSurface9*>(this);
  return ComObject::findInterface(riid);
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) { return giveDevice(mDevice, device); }

bool Surface::isRenderable() const {
  switch (mKind) {
    case Kind::RenderTarget:
    case Kind::DepthStencil: return true;
    case Kind::TextureLevel: return mContainer->isRenderTarget();
    case Kind::SystemMemory: return false;
  }
  // Reached only if mKind holds a value outside the cases above.
  return false;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = mFormat;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = mUsage;
  desc->Pool = mPool;
  desc->MultiSampleType = mSamples;
  desc->MultiSampleQuality = 0;
  desc->Width = mWidth;
  desc->Height = mHeight;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  // Level surfaces use the texture's lock state, so locking a level here and through the texture's
  // own LockRect exclude each other.
  if (mContainer) {
    D3DLOCKED_BOX box;
    D3DBOX area{};
    // A negative coordinate becomes a huge UINT, for example -1 becomes 4294967295, and the range
    // checks in TextureBase::lock then reject it. The depth range 0 to 1 is a filler that is
    // checked only for volumes.
    if (rect) area = {static_cast<UINT>(rect->left), static_cast<UINT>(rect->top), static_cast<UINT>(rect->right),
                      static_cast<UINT>(rect->bottom), 0, 1};
    if (!locked) return D3DERR_INVALIDCALL;
    const HRESULT result = mContainer->lock(mFace, mLevel, &box, rect ? &area : nullptr, flags);
    // On failure the caller's structure is left untouched, and box is not read because it may
    // never have been filled in.
    if (SUCCEEDED(result)) {
      locked->Pitch = box.RowPitch;
      locked->pBits = box.pBits;
    }
    return result;
  }
  if (!locked || mKind != Kind::SystemMemory || mLocked || mDevice->lockFails("Surface::LockRect"))
    return D3DERR_INVALIDCALL;
  size_t offset = 0;
  if (rect) {
    // These checks are on signed values, so negative edges are caught directly. Empty and inverted
    // rectangles are refused too.
    if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(mWidth) ||
        rect->bottom > static_cast<LONG>(mHeight) || rect->left >= rect->right || rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    // Compressed formats are addressed in blocks of 4 by 4 pixels. With 8 bytes per block, left 8
    // and top 4 give one row pitch plus 8 / 4 * 8 = 16 bytes. Uncompressed at 4 bytes per pixel,
    // left 10 and top 2 give two pitches plus 40.
    offset = static_cast<size_t>(rowPitch(*mInfo, mWidth)) * (mInfo->compressed ? rect->top / 4 : rect->top) +
             (mInfo->compressed ? rect->left / 4 * mInfo->bytes : rect->left * mInfo->bytes);
  }
  locked->Pitch = static_cast<INT>(rowPitch(*mInfo, mWidth));
  locked->pBits = mMemory.data() + offset;
  mLocked = true;
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  if (mContainer) return mContainer->unlock(mFace, mLevel);
  // Unlocking twice, or without a lock, is an error. Nothing is uploaded here, since the memory
  // itself is the surface's content.
  if (!mLocked) return D3DERR_INVALIDCALL;
  mLocked = false;
  return D3D_OK;
}

// ---- Textures ----

TextureBase::TextureBase(Device* device, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth, UINT levels,
                         DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : DeviceChild(device), mType(type), mWidth(width), mHeight(height), mDepth(depth), mUsage(usage),
      mFormat(format), mInfo(findFormat(format)), mPool(pool) {
  // Only volumes shrink in depth as well, so for other types the depth is passed as 1 and cannot
  // lengthen the chain.
  const UINT full = fullMipCount(width, height, type == D3DRTYPE_VOLUMETEXTURE ? depth : 1);
  if (usage & D3DUSAGE_AUTOGENMIPMAP) {
    // As on D3D9 the application sees one level; the device keeps the chain.
    mLevels = 1;
    mStorageLevels = full;
  } else {
    // Zero asks for the full chain and too large a count is cut to it. If full is 9, then 0 and 12
    // both give 9, while 4 stays 4.
    mLevels = (levels == 0 || levels > full) ? full : levels;
    mStorageLevels = mLevels;
  }
  // Render targets get no CPU copy, so levelData returns null for them.
  if (!isRenderTarget()) {
    mLevelMemory.resize(mLevels);
    for (UINT level = 0; level < mLevels; ++level) mLevelMemory[level].assign(faceBytes(level) * faces(), 0);
  }
  mLevelStale.assign(mLevels, false);
  // One entry per face and level: -1 means unlocked, any value from 0 up is the flags of the
  // current lock.
  mLockedFlags.assign(static_cast<size_t>(mLevels) * faces(), -1);
  mSurfaces.resize(static_cast<size_t>(mLevels) * faces());
  if (pool == D3DPOOL_DEFAULT) mDevice->onDefaultPoolCreated();
  // System memory and scratch textures stay on the CPU. This comes last because the back end
  // receives the whole object and needs its sizes and level counts set.
  if (GLBackend* gl = mDevice->gl(); gl && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH)
    gl->createTexture(*this);
}

TextureBase::~TextureBase() {
  // The level surfaces must go first: their destructors call destroySurface, which should run
  // while the GL texture still exists.
  mSurfaces.clear();
  if (GLBackend* gl = mDevice->gl(); gl && glTexture) {
    gl->makeCurrent();
    gl->destroyTexture(*this);
  }
  if (mPool == D3DPOOL_DEFAULT) mDevice->onDefaultPoolDestroyed();
}

size_t TextureBase::faceBytes(UINT level) const {
  return levelBytes(*mInfo, width(level), height(level)) * depth(level);
}

// All faces of a level lie one after another in a single block, so face 2 starts at twice
// faceBytes(level).
uint8_t* TextureBase::levelData(UINT face, UINT level) {
  if (level >= mLevelMemory.size()) return nullptr;
  return mLevelMemory[level].data() + faceBytes(level) * face;
}

// Surfaces are made on first request and kept, so asking again for the same face and level gives
// the same object. With 3 levels, face 2 level 1 uses slot 2 * 3 + 1 = 7. Volumes have no surfaces
// and give null.
Surface* TextureBase::surface(UINT face, UINT level) {
  if (mType == D3DRTYPE_VOLUMETEXTURE || face >= faces() || level >= mLevels) return nullptr;
  auto& slot = mSurfaces[static_cast<size_t>(face) * mLevels + level];
  if (!slot) slot = std::make_unique<Surface>(this, face, level);
  return slot.get();
}

HRESULT TextureBase::lock(UINT face, UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
  if (!locked || face >= faces() || level >= mLevels || !hasMemory()) return D3DERR_INVALIDCALL;
  // Taken by reference so that the flags can be stored at the end, once nothing can fail any more.
  // An early return thus leaves the level unlocked.
  int& lockedFlags = mLockedFlags[static_cast<size_t>(face) * mLevels + level];
  if (lockedFlags >= 0) return D3DERR_INVALIDCALL;
  if (mDevice->lockFails(mType == D3DRTYPE_VOLUMETEXTURE ? "VolumeTexture::LockBox" : "Texture::LockRect"))
    return D3DERR_INVALIDCALL;
  const UINT w = width(level), h = height(level), d = depth(level);
  const UINT pitch = rowPitch(*mInfo, w);
  const size_t slicePitch = levelBytes(*mInfo, w, h);
  size_t offset = 0;
  // The box must be non-empty and inside the level; without a box the lock starts at the level's
  // first byte.
  if (box) {
    if (box->Left >= box->Right || box->Top >= box->Bottom || box->Right > w || box->Bottom > h ||
        (mType == D3DRTYPE_VOLUMETEXTURE && (box->Front >= box->Back || box->Back > d)))
      return D3DERR_INVALIDCALL;
    const UINT block = mInfo->compressed ? 4 : 1;
    // Partial blocks round down to the block that contains them: for compressed data, Left 6
    // addresses block 1. Volumes then skip Front whole slices.
    offset = static_cast<size_t>(box->Top / block) * pitch + static_cast<size_t>(box->Left / block) * mInfo->bytes;
    if (mType == D3DRTYPE_VOLUMETEXTURE) offset += slicePitch * box->Front;
  }
  // The GL copy is newer than the CPU copy here. Reading it back is wasted work if the caller
  // discards the contents, so the flag then stays set and a later lock without DISCARD fetches the
  // level.
  if (mLevelStale[level] && (flags & D3DLOCK_DISCARD) == 0) {
    if (GLBackend* gl = mDevice->gl()) {
      gl->makeCurrent();
      // The stale flag covers the level and not a single face, so all faces must be read before it
      // is cleared.
      for (UINT f = 0; f < faces(); ++f) gl->readLevel(*this, f, level, levelData(f, level));
    }
    mLevelStale[level] = false;
  }
  lockedFlags = static_cast<int>(flags);
  locked->RowPitch = static_cast<INT>(pitch);
  locked->SlicePitch = static_cast<INT>(slicePitch);
  locked->pBits = levelData(face, level) + offset;
  return D3D_OK;
}

HRESULT TextureBase::unlock(UINT face, UINT level) {
  if (face >= faces() || level >= mLevels) return D3DERR_INVALIDCALL;
  int& lockedFlags = mLockedFlags[static_cast<size_t>(face) * mLevels + level];
  if (lockedFlags < 0) return D3DERR_INVALIDCALL;
  // The flags are saved before the slot is reset, because they decide below whether anything is
  // uploaded.
  const DWORD flags = static_cast<DWORD>(lockedFlags);
  lockedFlags = -1;
  if (flags & D3DLOCK_READONLY) return D3D_OK;
  if (GLBackend* gl = mDevice->gl(); gl && glTexture) {
    gl->makeCurrent();
    // The whole face of the level is sent, even if only a small box was locked.
    gl->uploadLevel(*this, face, level, levelData(face, level));
    // Lower levels derive from level 0, so writing it outdates them. They are only marked here,
    // not rebuilt.
    if ((mUsage & D3DUSAGE_AUTOGENMIPMAP) && level == 0) mipsStale = true;
  }
  return D3D_OK;
}

void TextureBase::generateMips() {
  if (GLBackend* gl = mDevice->gl(); gl && glTexture && !mInfo->compressed) {
    gl->makeCurrent();
    gl->generateMips(*this);
    for (UINT level = 1; level < mLevels; ++level) mLevelStale[level] = hasMemory();
  }
}

void* Texture::findInterface(REFIID riid) {
  if (riid == IID_IDirect3DTexture9 || riid == IID_IDirect3DBaseTexture9 || riid == IID_IDirect3DResource9)
    return static_cast<IDirect3DTexture9*>(this);
  return ComObject::findInterface(riid);
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) { return giveDevice(mDevice, device); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= mLevels) return D3DERR_INVALIDCALL;
  *desc = {mFormat, D3DRTYPE_SURFACE, mUsage, mPool, D3DMULTISAMPLE_NONE, 0, width(level), height(level)};
  return D3D_OK;
}

// With face 0 and a checked level, surface() cannot return null for a 2D texture, so the result is
// used at once. The AddRef lands on the texture's count.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** out) {
  if (!out || level >= mLevels) return D3DERR_INVALIDCALL;
  *out = surface(0, level);
  (*out)->AddRef();
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked) return D3DERR_INVALIDCALL;
  D3DLOCKED_BOX box;
  D3DBOX area{};
  if (rect) area = {static_cast<UINT>(rect->left), static_cast<UINT>(rect->top), static_cast<UINT>(rect->right),
                    static_cast<UINT>(rect->bottom), 0, 1};
  // The level is not checked here because lock() does it, along with the rectangle.
  const HRESULT result = lock(0, level, &box, rect ? &area : nullptr, flags);
  if (SUCCEEDED(result)) {
    locked->Pitch = box.RowPitch;
    locked->pBits = box.pBits;
  }
  return result;
}

void* VolumeTexture::findInterface(REFIID riid) {
  if (riid == IID_IDirect3DVolumeTexture9 || riid == IID_IDirect3DBaseTexture9 || riid == IID_IDirect3DResource9)
    return static_cast<IDirect3DVolumeTexture9*>(this);
  return ComObject::findInterface(riid);
}

HRESULT VolumeTexture::GetDevice(IDirect3DDevice9** device) { return giveDevice(mDevice, device); }

HRESULT VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
  if (!desc || level >= mLevels) return D3DERR_INVALIDCALL;
  *desc = {mFormat, D3DRTYPE_VOLUME, mUsage, mPool, width(level), height(level), depth(level)};
  return D3D_OK;
}

void* CubeTexture::findInterface(REFIID riid) {
  if (riid == IID_IDirect3DCubeTexture9 || riid == IID_IDirect3DBaseTexture9 || riid == IID_IDirect3DResource9)
    return static_cast<IDirect3DCubeTexture9*>(this);
  return ComObject::findInterface(riid);
}

HRESULT CubeTexture::GetDevice(IDirect3DDevice9** device) { return giveDevice(mDevice, device); }

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= mLevels) return D3DERR_INVALIDCALL;
  *desc = {mFormat, D3DRTYPE_SURFACE, mUsage, mPool, D3DMULTISAMPLE_NONE, 0, width(level), height(level)};
  return D3D_OK;
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** out) {
  // The face is checked first, since surface() returns null for a bad one and the result is
  // dereferenced below.
  if (!out || face > D3DCUBEMAP_FACE_NEGATIVE_Z || level >= mLevels) return D3DERR_INVALIDCALL;
  *out = surface(face, level);
  (*out)->AddRef();
  return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
  if (!locked) return D3DERR_INVALIDCALL;
  D3DLOCKED_BOX box;
  D3DBOX area{};
  if (rect) area = {static_cast<UINT>(rect->left), static_cast<UINT>(rect->top), static_cast<UINT>(rect->right),
                    static_cast<UINT>(rect->bottom), 0, 1};
  const HRESULT result = lock(face, level, &box, rect ? &area : nullptr, flags);
  if (SUCCEEDED(result)) {
    locked->Pitch = box.RowPitch;
    locked->pBits = box.pBits;
  }
  return result;
}

// ---- Buffers ----

BufferData::BufferData(Device* device, UINT length, DWORD usage, D3DPOOL pool, const char* lockName)
    : DeviceChild(device), mMemory(length, 0), mUsage(usage), mPool(pool), mLockName(lockName) {
  if (pool == D3DPOOL_DEFAULT) mDevice->onDefaultPoolCreated();
  // System memory buffers get no GL buffer; their contents live in mMemory alone.
  if (GLBackend* gl = mDevice->gl(); gl && pool != D3DPOOL_SYSTEMMEM) gl->createBuffer(*this);
}

BufferData::~BufferData() {
  if (GLBackend* gl = mDevice->gl(); gl && glBuffer) {
    gl->makeCurrent();
    gl->destroyBuffer(*this);
  }
  if (mPool == D3DPOOL_DEFAULT) mDevice->onDefaultPoolDestroyed();
}

HRESULT BufferData::lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  // One lock at a time. The offset may equal the buffer size, and checking it here keeps the
  // subtraction on the next line from wrapping below zero.
  if (mLocked || offset > mMemory.size() || mDevice->lockFails(mLockName)) return D3DERR_INVALIDCALL;
  if (size == 0) size = static_cast<UINT>(mMemory.size()) - offset;
  // The sum is made in 64 bits. In 32 bits, offset 100 with size 4294967280 would wrap to 84 and
  // pass.
  if (static_cast<uint64_t>(offset) + size > mMemory.size()) return D3DERR_INVALIDCALL;
  mLocked = true;
  mReadOnly = (flags & D3DLOCK_READONLY) != 0;
  // DISCARD only means something on dynamic buffers, as on D3D9.
  const bool discard = (flags & D3DLOCK_DISCARD) && (mUsage & D3DUSAGE_DYNAMIC);
  if (discard) {
    // The old contents are given up: the next upload replaces the whole buffer store.
    mDiscard = true;
  }
  // Only writable locks mark a dirty range, so a read-only lock leads to no upload.
  if (!mReadOnly) {
    if (mDirtyBegin == mDirtyEnd) {
      mDirtyBegin = offset;
      mDirtyEnd = offset + size;
    } else {
      mDirtyBegin = std::min(mDirtyBegin, offset);
      mDirtyEnd = std::max(mDirtyEnd, offset + size);
    }
  }
  *data = mMemory.data() + offset;
  return D3D_OK;
}

HRESULT BufferData::unlock() {
  if (!mLocked) return D3DERR_INVALIDCALL;
  mLocked = false;
  // An empty range, as when the offset is at the very end of the buffer, uploads nothing.
  if (!mReadOnly && mDirtyEnd > mDirtyBegin) {
    if (GLBackend* gl = mDevice->gl(); gl && glBuffer) {
      gl->makeCurrent();
      // After offset 64 and size 32, bytes 64 up to 96 are sent. With an effective DISCARD the
      // range is 0 to length(), because the store is replaced and must be filled completely from
      // mMemory.
      gl->uploadBuffer(*this, mDiscard ? 0 : mDirtyBegin, mDiscard ? length() : mDirtyEnd, mDiscard);
    }
  }
  // The range and the discard mark belong to one lock and must not leak into the next.
  mDirtyBegin = mDirtyEnd = 0;
  mDiscard = false;
  return D3D_OK;
}

void* VertexBuffer::findInterface(REFIID riid) {
  if (riid == IID_IDirect3DVertexBuffer9 || riid == IID_IDirect3DResource9)
    return static_cast<IDirect3DVertexBuffer9*>(this);
  return ComObject::findInterface(riid);
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** device) { return giveDevice(mDevice, device); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage(), pool(), length(), 0};
  return D3D_OK;
}

void* IndexBuffer::findInterface(REFIID riid) {
  if (riid == IID_IDirect3DIndexBuffer9 || riid == IID_IDirect3DResource9)
    return static_cast<IDirect3DIndexBuffer9*>(this);
  return ComObject::findInterface(riid);
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice9** device) { return giveDevice(mDevice, device); }

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {mFormat, D3DRTYPE_INDEXBUFFER, usage(), pool(), length()};
  return D3D_OK;
}

// ---- Declarations and shaders ----

VertexDeclaration::VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements)
    : DeviceChild(device), mElements(std::move(elements)) {
  // Sets one bit per stream used, so streams 0 and 2 give 5. The list must come without the
  // D3DDECL_END marker, whose stream number is too large for the shift. The loop reads mElements
  // because the parameter has been moved from.
  for (const D3DVERTEXELEMENT9& element : mElements) mStreamMask |= 1u << element.Stream;
}

VertexDeclaration::~VertexDeclaration() {
  if (GLBackend* gl = mDevice->gl(); gl && glVertexArray) {
    gl->makeCurrent();
    gl->destroyDeclaration(*this);
  }
}

HRESULT VertexDeclaration::GetDevice(IDirect3DDevice9** device) { return giveDevice(mDevice, device); }

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
  // The count includes the end marker, so 3 elements report 4. Callers can pass null elements to
  // learn the size first, then supply an array with that much room.
  if (!count) return D3DERR_INVALIDCALL;
  *count = static_cast<UINT>(mElements.size() + 1);
  if (elements) {
    std::copy(mElements.begin(), mElements.end(), elements);
    elements[mElements.size()] = D3DDECL_END();
  }
  return D3D_OK;
}

// Sharing ownership of the compiled code lets the shader outlive the code buffer it was created
// from.
Shader::Shader(Device* device, std::shared_ptr<CompiledShader> code) : DeviceChild(device), mCode(std::move(code)) {}

Shader::~Shader() {
  if (GLBackend* gl = mDevice->gl(); gl && glProgram) {
    gl->makeCurrent();
    gl->destroyShader(*this);
  }
}

HRESULT VertexShader::GetDevice(IDirect3DDevice9** device) { return giveDevice(mDevice, device); }

HRESULT PixelShader::GetDevice(IDirect3DDevice9** device) { return giveDevice(mDevice, device); }

}  // namespace ZylD3D9
