/*
 * Declares the counted C++ objects that calls through the D3D9 interfaces land on. Direct3D
 * creates a Device, whose Create methods make resources and shaders; these join a ComObject, which
 * handles the interface and counting, with a DeviceChild base that holds the data. Set methods
 * record values and bindings in DeviceState, where dirty flags tell the GL back-end what to send
 * at the next draw. Shader constants take another path: they sit in a shared CompiledShader, whose
 * version is compared with the one a Shader last uploaded. An object dies when callers and device
 * have both let go of it.
 */
#pragma once
// Objects behind the Direct3D 9 interfaces. One device class serves both back-ends: it keeps
// every piece of device state and the CPU copies of resources; when it has a GLBackend it also
// draws through OpenGL, otherwise it only logs and answers from the script.

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Formats.h"
#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9/Platform.h"

namespace ZylHlsl {
struct TranslatedShader;
}

namespace ZylD3D9 {

class Device;
class GLBackend;

// Reference counting with the split the renderer relies on: Release reports the references that
// callers hold; the device's own references (bindings, ownership) keep the object alive unseen.
class Counted {
 public:
  virtual ~Counted() = default;
  ULONG addExternal() { return ++mExternal; }
  // Gives the count left after the call: with two caller references it returns 1, then 0. A return
  // of 0 does not mean the object is gone, since an internal reference can still hold it.
  ULONG releaseExternal() {
    if (mExternal == 0) return 0;  // an extra Release is ignored instead of freeing twice
    const ULONG left = --mExternal;
    if (left == 0) {
      // Runs before the deletion test, so an override can give up references here that would
      // otherwise keep the object alive.
      onLastExternalRelease();
      destroyIfUnused();
    }
    // Uses the local copy because destroyIfUnused may have deleted the object, and reading
    // mExternal then would touch freed memory.
    return left;
  }
  virtual void addInternal() { ++mInternal; }
  virtual void releaseInternal() {
    if (mInternal == 0) return;
    --mInternal;
    destroyIfUnused();
  }
  ULONG externalCount() const { return mExternal; }

 protected:
  virtual void onLastExternalRelease() {}
  void destroyIfUnused() {
    // Both counts must be zero. mDestroying stops a second delete when the destructor itself takes
    // and drops a reference, which brings the counts back to zero.
    if (mExternal == 0 && mInternal == 0 && !mDestroying) {
      mDestroying = true;
      delete this;
    }
  }
  // Starts at 1 for the creator, as COM expects: a pointer handed out by a Create method needs no
  // AddRef, but code that keeps an object only internally must still drop this first reference.
  ULONG mExternal = 1;
  ULONG mInternal = 0;
  bool mDestroying = false;
};

template <class I>
class ComObject : public I, public Counted {
 public:
  ULONG AddRef() override { return addExternal(); }
  ULONG Release() override { return releaseExternal(); }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    // findInterface must return a pointer already adjusted to the requested interface. The
    // interface and Counted parts of an object can lie at different addresses, and a void pointer
    // has lost the type needed to correct that later.
    if (void* found = findInterface(riid)) {
      *object = found;
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

 protected:
  virtual void* findInterface(REFIID riid) {
    if (riid == IID_IUnknown) return static_cast<I*>(this);
    return nullptr;
  }
};

// Replaces the object in a slot; null is allowed on either side. The new object is counted and
// stored before the old one is released, because that release may delete the old object and run
// code that looks at the slot. Swapping A for B takes B's internal count from 0 to 1, then A's
// from 1 to 0. Rebinding the same object changes no count.
template <class T>
void bindInternal(T*& slot, T* value) {
  if (slot == value) return;
  if (value) value->addInternal();
  T* old = slot;
  slot = value;
  if (old) old->releaseInternal();
}

// Base of all device children: keeps the device alive while it exists.
class DeviceChild {
 public:
  explicit DeviceChild(Device* device);
  virtual ~DeviceChild();
  Device* device() const { return mDevice; }

 protected:
  Device* mDevice;
};

class TextureBase;

// A 2D image: a texture level, the back buffer, a render target, a depth-stencil surface or a
// system-memory surface.
class Surface : public ComObject<IDirect3DSurface9>, public DeviceChild {
 public:
  enum class Kind { TextureLevel, RenderTarget, DepthStencil, SystemMemory };
  Surface(Device* device, Kind kind, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
          D3DMULTISAMPLE_TYPE samples);
  // Makes a surface for one level of one face of a texture. The container owns such surfaces
  // through the unique_ptrs in mSurfaces.
  Surface(TextureBase* container, UINT face, UINT level);
  ~Surface() override;

  // The counting methods, external and internal, are overridden because of texture levels:
  // Counted's versions would delete the surface when its counts reach zero, and the container's
  // unique_ptr would then delete it a second time.
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  void addInternal() override;
  void releaseInternal() override;

  Kind kind() const { return mKind; }
  TextureBase* container() const { return mContainer; }
  UINT face() const { return mFace; }
  UINT level() const { return mLevel; }
  D3DFORMAT format() const { return mFormat; }
  const FormatInfo* info() const { return mInfo; }
  UINT width() const { return mWidth; }
  UINT height() const { return mHeight; }
  D3DPOOL pool() const { return mPool; }
  DWORD usage() const { return mUsage; }
  D3DMULTISAMPLE_TYPE samples() const { return mSamples; }
  uint64_t serial() const { return mSerial; }
  bool isRenderable() const;
  std::vector<uint8_t>& memory() { return mMemory; }

  GLuint glRenderbuffer = 0;

 protected:
  void* findInterface(REFIID riid) override;

 private:
  Kind mKind;
  TextureBase* mContainer = nullptr;
  UINT mFace = 0, mLevel = 0;
  D3DFORMAT mFormat;
  const FormatInfo* mInfo;
  UINT mWidth, mHeight;
  D3DPOOL mPool;
  DWORD mUsage;
  D3DMULTISAMPLE_TYPE mSamples;
  uint64_t mSerial;
  std::vector<uint8_t> mMemory;  // system-memory surfaces only
  bool mLocked = false;
};

// 2D, volume and cube textures share their storage: CPU copies of every level (faces and slices
// together) and one GL texture.
class TextureBase : public DeviceChild {
 public:
  TextureBase(Device* device, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
              D3DFORMAT format, D3DPOOL pool);
  virtual ~TextureBase();

  // TextureBase has no count of its own; this reaches the one in the ComObject half of the derived
  // class. It is pure virtual, so the constructor and destructor of TextureBase must not call it.
  virtual Counted& counted() = 0;
  D3DRESOURCETYPE type() const { return mType; }
  UINT width(UINT level = 0) const { return mipExtent(mWidth, level); }
  UINT height(UINT level = 0) const { return mipExtent(mHeight, level); }
  // Only volume textures have a depth that depends on the level; the others report 1, so size
  // calculations can multiply by it without a special case.
  UINT depth(UINT level = 0) const { return mType == D3DRTYPE_VOLUMETEXTURE ? mipExtent(mDepth, level) : 1; }
  UINT faces() const { return mType == D3DRTYPE_CUBETEXTURE ? 6 : 1; }
  UINT levels() const { return mLevels; }
  UINT storageLevels() const { return mStorageLevels; }
  DWORD usage() const { return mUsage; }
  D3DFORMAT format() const { return mFormat; }
  // Dereferences mInfo, so the format must have an entry before this is called; Surface::info
  // returns the bare pointer and leaves the null test to the caller.
  const FormatInfo& info() const { return *mInfo; }
  D3DPOOL pool() const { return mPool; }
  bool hasMemory() const { return !mLevelMemory.empty(); }
  // Also true for depth-stencil textures, despite the name; test usage() to tell the two apart.
  bool isRenderTarget() const { return (mUsage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0; }
  size_t faceBytes(UINT level) const;
  uint8_t* levelData(UINT face, UINT level);
  Surface* surface(UINT face, UINT level);

  HRESULT lock(UINT face, UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags);
  HRESULT unlock(UINT face, UINT level);
  void generateMips();

  GLuint glTexture = 0;
  GLenum glTarget = 0;
  bool mipsStale = false;  // GL chain must be regenerated before the next sampling

 protected:
  D3DRESOURCETYPE mType;
  UINT mWidth, mHeight, mDepth, mLevels, mStorageLevels;
  DWORD mUsage;
  D3DFORMAT mFormat;
  const FormatInfo* mInfo;
  D3DPOOL mPool;
  std::vector<std::vector<uint8_t>> mLevelMemory;  // per level, all faces
  std::vector<bool> mLevelStale;                   // CPU copy older than the GL level
  // Owns the per-level surfaces. A cube texture with 4 levels needs 6 * 4 = 24 slots, and face 2,
  // level 1 is slot 2 * 4 + 1 = 9.
  std::vector<std::unique_ptr<Surface>> mSurfaces;  // face * levels + level
  std::vector<int> mLockedFlags;
};

class Texture : public ComObject<IDirect3DTexture9>, public TextureBase {
 public:
  Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : TextureBase(device, D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool) {}
  Counted& counted() override { return *this; }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return mLevels; }
  void GenerateMipSubLevels() override { generateMips(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override { return unlock(0, level); }

 protected:
  void* findInterface(REFIID riid) override;
};

class VolumeTexture : public ComObject<IDirect3DVolumeTexture9>, public TextureBase {
 public:
  VolumeTexture(Device* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                D3DPOOL pool)
      : TextureBase(device, D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage, format, pool) {}
  Counted& counted() override { return *this; }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
  DWORD GetLevelCount() override { return mLevels; }
  void GenerateMipSubLevels() override { generateMips(); }
  HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
  HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override {
    return lock(0, level, locked, box, flags);
  }
  HRESULT UnlockBox(UINT level) override { return unlock(0, level); }

 protected:
  void* findInterface(REFIID riid) override;
};

class CubeTexture : public ComObject<IDirect3DCubeTexture9>, public TextureBase {
 public:
  CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : TextureBase(device, D3DRTYPE_CUBETEXTURE, edge, edge, 1, levels, usage, format, pool) {}
  Counted& counted() override { return *this; }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD GetLevelCount() override { return mLevels; }
  void GenerateMipSubLevels() override { generateMips(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override { return unlock(face, level); }

 protected:
  void* findInterface(REFIID riid) override;
};

// IDirect3DBaseTexture9 and TextureBase are separate bases of one object and lie at different
// addresses, so reinterpreting one pointer as the other would be wrong; the conversion has to find
// the whole object first.
TextureBase* asTextureBase(IDirect3DBaseTexture9* texture);

// Vertex and index buffers: a CPU copy plus a GL buffer.
class BufferData : public DeviceChild {
 public:
  BufferData(Device* device, UINT length, DWORD usage, D3DPOOL pool, const char* lockName);
  ~BufferData() override;
  HRESULT lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT unlock();
  UINT length() const { return static_cast<UINT>(mMemory.size()); }
  DWORD usage() const { return mUsage; }
  D3DPOOL pool() const { return mPool; }
  const uint8_t* data() const { return mMemory.data(); }

  GLuint glBuffer = 0;
  // OpenGL may reuse a deleted buffer's name. If buffer 7 is deleted and a new one is also named
  // 7, a cache comparing names sees no change, while the serials differ.
  uint64_t glSerial = 0;  // unique for the process's life, unlike GL names

 private:
  std::vector<uint8_t> mMemory;
  DWORD mUsage;
  D3DPOOL mPool;
  // Only the pointer is kept, so the string must outlive the buffer; both derived classes pass a
  // literal.
  const char* mLockName;
  bool mLocked = false;
  bool mReadOnly = false;
  bool mDiscard = false;
  UINT mDirtyBegin = 0, mDirtyEnd = 0;
};

class VertexBuffer : public ComObject<IDirect3DVertexBuffer9>, public BufferData {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage, D3DPOOL pool)
      : BufferData(device, length, usage, pool, "VertexBuffer::Lock") {}
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  // Lock is the COM method and lock the shared one in BufferData. They differ only in case, so a
  // wrong letter here would make the method call itself.
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return lock(offset, size, data, flags); }
  HRESULT Unlock() override { return unlock(); }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

 protected:
  void* findInterface(REFIID riid) override;
};

class IndexBuffer : public ComObject<IDirect3DIndexBuffer9>, public BufferData {
 public:
  IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : BufferData(device, length, usage, pool, "IndexBuffer::Lock"), mFormat(format) {}
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return lock(offset, size, data, flags); }
  HRESULT Unlock() override { return unlock(); }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  // Needed to turn length(), which is in bytes, into a count: 600 bytes hold 300 indices of 16
  // bits or 150 of 32 bits.
  D3DFORMAT format() const { return mFormat; }

 protected:
  void* findInterface(REFIID riid) override;

 private:
  D3DFORMAT mFormat;
};

class VertexDeclaration : public ComObject<IDirect3DVertexDeclaration9>, public DeviceChild {
 public:
  VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements);
  ~VertexDeclaration() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  // Loop by size(): the list lacks the D3DDECL_END entry that closes the arrays D3D9 callers pass
  // in.
  const std::vector<D3DVERTEXELEMENT9>& elements() const { return mElements; }
  uint32_t streamMask() const { return mStreamMask; }

  GLuint glVertexArray = 0;
  // Stream bindings last given to the vertex array: buffer, offset, stride, divisor.
  std::array<std::array<uint64_t, 4>, 4> boundStreams{};
  uint64_t boundIndexBuffer = 0;

 private:
  std::vector<D3DVERTEXELEMENT9> mElements;  // without the end marker
  uint32_t mStreamMask = 0;
};

// What D3DXCompileShader produced: the GLSL, its constant table and the CPU copy of its
// constant registers, shared by the code buffer, the constant table and the shaders made from it.
struct CompiledShader {
  bool vertex = true;
  std::shared_ptr<ZylHlsl::TranslatedShader> shader;
  // A float register is four 4-byte floats, so register n starts at byte n * 16; register 10
  // starts at byte 160.
  std::vector<uint8_t> registers;  // floatRegisterCount * 16 bytes
  // Starts at 1 while Shader::uploadedVersion starts at 0, so a new shader counts as out of date
  // and gets its first upload. A write that skipped the bump would leave the old constants in use.
  uint64_t version = 1;            // bumped on every constant write
  uint64_t id = 0;
};

std::shared_ptr<CompiledShader> findCompiledShader(const DWORD* function);

// The GL objects and the uploaded version belong to one shader, while mCode may be shared. Two
// shaders made from the same code see the same registers and version but track their uploads
// separately, so one constant write can reach both.
class Shader : public DeviceChild {
 public:
  Shader(Device* device, std::shared_ptr<CompiledShader> code);
  ~Shader() override;
  const std::shared_ptr<CompiledShader>& code() const { return mCode; }

  GLuint glProgram = 0;
  GLuint glConstants = 0;
  uint64_t uploadedVersion = 0;
  // -1 is what glGetUniformLocation returns for a missing uniform, and OpenGL ignores uniform
  // writes to it.
  GLint fixupLocation = -1;
  std::array<float, 4> fixupValue{};  // last value given to the fixup uniform
  // Tells a value never sent from one sent as zeros, which fixupValue alone cannot, since it also
  // starts at zero.
  bool fixupSet = false;

 private:
  std::shared_ptr<CompiledShader> mCode;
};

class VertexShader : public ComObject<IDirect3DVertexShader9>, public Shader {
 public:
  using Shader::Shader;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
};

class PixelShader : public ComObject<IDirect3DPixelShader9>, public Shader {
 public:
  using Shader::Shader;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
};

struct StreamSource {
  VertexBuffer* buffer = nullptr;
  UINT offset = 0;
  UINT stride = 0;
  UINT frequency = 1;
};

class Direct3D;

// The state D3D9 keeps per device; the GL back-end reads it at draw time.
struct DeviceState {
  // Indexed by the D3DRS_ value. Floats are kept as raw bits, as D3D9 passes them: a depth bias of
  // 1.0f is 0x3F800000. The zeroes from {} are not all D3D9 defaults (D3DRS_ZFUNC starts at
  // D3DCMP_LESSEQUAL), so the defaults have to be written before the first draw.
  std::array<DWORD, D3DRS_COUNT> renderStates{};
  std::array<std::array<DWORD, D3DSAMP_COUNT>, D3DMAX_SAMPLERS> samplerStates{};
  std::array<IDirect3DBaseTexture9*, D3DMAX_SAMPLERS> textures{};
  std::array<StreamSource, 4> streams{};
  // bindInternal keeps the counts in step for slots like this one; a plain assignment would leave
  // the new object uncounted and the old one leaked.
  IndexBuffer* indices = nullptr;
  VertexDeclaration* declaration = nullptr;
  VertexShader* vertexShader = nullptr;
  PixelShader* pixelShader = nullptr;
  std::array<Surface*, 4> renderTargets{};
  Surface* depthStencil = nullptr;
  D3DVIEWPORT9 viewport{};
  RECT scissor{};
  // Dirty flags for the GL back-end.
  bool renderStatesDirty = true;
  // A mask rather than a bool, so one changed sampler need not cost a refresh of the rest. Like
  // the other flags it starts set, because a new GL context has received none of this state yet.
  uint32_t samplersDirty = 0xFFFF;
  uint32_t texturesDirty = 0xFFFF;
  bool targetsDirty = true;
  bool viewportDirty = true;
  bool shadersDirty = true;
  bool inputDirty = true;
};

class Device : public ComObject<IDirect3DDevice9> {
 public:
  Device(Direct3D* direct3D, std::unique_ptr<GLBackend> gl, std::shared_ptr<FaultScript> script,
         std::shared_ptr<CallLog> log, const D3DCAPS9& caps, HWND window);
  // Has to be defined where GLBackend is complete, because destroying the unique_ptr mGL deletes
  // it. Members are destroyed after the destructor body, so children released in that body can
  // still reach gl().
  ~Device() override;

  // Creates the back buffer and depth surface of the parameters; false when GL refuses them.
  bool setupSwapChain(const D3DPRESENT_PARAMETERS& parameters);

  GLBackend* gl() const { return mGL.get(); }
  FaultScript* script() const { return mScript.get(); }
  // Ask this before building a message: log takes a finished string, so its cost is paid even when
  // mLog is null.
  bool logging() const { return mLog != nullptr; }
  void log(const std::string& line) {
    if (mLog) mLog->add(line);
  }
  bool lockFails(const char* name) const { return mScript && mScript->failLock.count(name) != 0; }
  bool createFails(const char* name) const { return mScript && mScript->failCreate.count(name) != 0; }
  // Hands out writable state and marks nothing dirty. Code that changes a value must also set the
  // matching flag, or the GL back-end may keep drawing with the old one.
  DeviceState& state() { return mState; }
  const D3DPRESENT_PARAMETERS& presentParameters() const { return mParameters; }
  void forgetSurface(Surface* surface);
  void forgetDeclaration(VertexDeclaration* declaration);
  // D3D9 lets Reset succeed only once D3DPOOL_DEFAULT resources are released, which is why they
  // are counted. A creation must be matched by exactly one onDefaultPoolDestroyed call, or the
  // count stays wrong.
  void onDefaultPoolCreated() { ++mDefaultPoolObjects; }
  void onDefaultPoolDestroyed() { --mDefaultPoolObjects; }
  // Only records the request; mLoss is untouched, so lost() answers the same right after this call
  // as before it.
  void injectLoss(int lostTests) {
    mPendingLoss = true;
    mLostTests = lostTests;
  }
  uint64_t drawCalls() const;

  // IDirect3DDevice9
  HRESULT TestCooperativeLevel() override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND windowOverride, const RGNDATA* dirty) override;
  void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;
  void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override;
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                             DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                    HANDLE* shared) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT GetScissorRect(RECT* rect) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
  BOOL ShowCursor(BOOL show) override;
  void SetCursorPosition(int x, int y, DWORD flags) override;
  HRESULT SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface9* image) override;

 protected:
  void* findInterface(REFIID riid) override;
  // A child keeps the device alive, and the device's binding keeps the child alive, so the two
  // would hold each other for good once callers are gone. Counted calls this hook before its
  // deletion test, which makes it the point where that cycle can be cut.
  void onLastExternalRelease() override;

 private:
  enum class Loss { None, Lost, NotReset };
  void setDefaultStates();
  void unbindAll();
  void unbindState();
  void releaseCursor();
  // Covers both Lost and NotReset, so a device that is ready for a Reset but has not had one still
  // counts as lost.
  bool lost() const { return mLoss != Loss::None; }
  // Serves indexed and plain draws: start is a first index or a first vertex, depending on
  // indexed. baseVertex is signed and is added to the indices, so with -100, index 150 reads
  // vertex 50. The minVertexIndex and numVertices hints of DrawIndexedPrimitive have no parameter
  // here.
  HRESULT draw(D3DPRIMITIVETYPE type, bool indexed, INT baseVertex, UINT start, UINT primitiveCount);

  Direct3D* mDirect3D;
  std::unique_ptr<GLBackend> mGL;
  std::shared_ptr<FaultScript> mScript;
  std::shared_ptr<CallLog> mLog;
  D3DCAPS9 mCaps;
  HWND mWindow;
  D3DPRESENT_PARAMETERS mParameters{};
  DeviceState mState;
  Surface* mBackBuffer = nullptr;
  Surface* mAutoDepth = nullptr;
  D3DGAMMARAMP mGammaRamp{};
  Loss mLoss = Loss::None;
  bool mPendingLoss = false;
  int mLostTests = 0;
  int mDefaultPoolObjects = 0;
  bool mCursorShown = true;
  void* mCursor = nullptr;
  bool mInScene = false;
};

class Direct3D : public ComObject<IDirect3D9> {
 public:
  Direct3D(Backend backend, std::shared_ptr<FaultScript> script, std::shared_ptr<CallLog> log);
  ~Direct3D() override;
  // Separate from the constructor so that failure can be returned as false; the object still
  // exists then and has to be released.
  bool start();
  Backend backend() const { return mBackend; }

  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

 protected:
  void* findInterface(REFIID riid) override;

 private:
  void log(const std::string& line) {
    if (mLog) mLog->add(line);
  }
  Backend mBackend;
  std::shared_ptr<FaultScript> mScript;
  std::shared_ptr<CallLog> mLog;
  std::vector<FaultScript::Adapter> mAdapters;
  int mMaxSamples = 4;
  int mMaxAnisotropy = 16;
  int mMaxTextureSize = 8192;
};

std::string hresultText(HRESULT hr);
std::string hex(DWORD value);
// Turns an interface pointer back into the class behind it, so it suits only objects this layer
// created; another implementation of the interface would not have Device's members.
Device* asDevice(IDirect3DDevice9* device);
Surface* asSurface(IDirect3DSurface9* surface);

}  // namespace ZylD3D9
