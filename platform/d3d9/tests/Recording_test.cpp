// The recording back-end: scripted device loss, refusals and the reference counts callers see.
#include <gtest/gtest.h>

#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9/Platform.h"

namespace {

// Holds one recording session: the object, its device, and the script and log shared with the
// back-end. Members are released by the destructor, so a test that stops at a failed ASSERT cleans
// up too.
struct Recorded {
  // The test keeps its own pointer to the script, so answers can be set before open() or changed
  // while the device is running, as DynamicBufferLocks does.
  std::shared_ptr<ZylD3D9::FaultScript> script = std::make_shared<ZylD3D9::FaultScript>();
  std::shared_ptr<ZylD3D9::CallLog> log = std::make_shared<ZylD3D9::CallLog>();
  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  // Kept as a member because Reset takes the same structure again; a test alters a field, such as
  // the width, and passes it back.
  D3DPRESENT_PARAMETERS parameters{};

  // Returns the result instead of asserting it, so a refused creation can itself be tested. After
  // a refusal direct3D stays set and parameters stays filled, ready for another CreateDevice.
  HRESULT open(DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE) {
    direct3D = ZylD3D9::createDirect3D(ZylD3D9::Backend::Recording, script, log);
    parameters.BackBufferWidth = 320;
    parameters.BackBufferHeight = 200;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    return direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, flags, &parameters, &device);
  }
  ~Recorded() {
    // The device stays null when open() was refused or never called.
    if (device) device->Release();
    if (direct3D) direct3D->Release();
  }
};

}  // namespace

TEST(Recording, DeviceLossPresentThenNotResetThenReset) {
  Recorded r;
  ASSERT_EQ(r.open(), D3D_OK);
  // After this call with 1, TestCooperativeLevel is expected to answer DEVICELOST once and
  // DEVICENOTRESET from then on, until a Reset succeeds.
  ZylD3D9::injectDeviceLost(r.device, 1);
  EXPECT_EQ(r.device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(r.device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(r.device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(r.device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Reset refuses while the application still holds the back buffer, as D3D9 does.
  IDirect3DSurface9* back = nullptr;
  r.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  EXPECT_EQ(r.device->Reset(&r.parameters), D3DERR_INVALIDCALL);
  EXPECT_EQ(back->Release(), 0u);
  // The width changes only after the refused Reset, so the log entry Reset(640, 200) checked below
  // can belong only to the second attempt.
  r.parameters.BackBufferWidth = 640;
  EXPECT_EQ(r.device->Reset(&r.parameters), D3D_OK);
  EXPECT_EQ(r.device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(r.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  const auto calls = r.log->find("Present");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "Present() = D3DERR_DEVICELOST");
  EXPECT_EQ(calls[1], "Present() = D3D_OK");
  EXPECT_TRUE(r.log->contains("TestCooperativeLevel() = D3DERR_DEVICENOTRESET"));
  EXPECT_TRUE(r.log->contains("Reset(640, 200) = D3D_OK"));
  // The buffer obtained earlier was given up for the Reset, so a new one is fetched; its width of
  // 640 shows that the buffers were really remade.
  IDirect3DSurface9* fresh = nullptr;
  ASSERT_EQ(r.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &fresh), D3D_OK);
  D3DSURFACE_DESC desc;
  fresh->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 640u);
  fresh->Release();
}

TEST(Recording, ScriptedAnswersReachTheCaller) {
  Recorded r;
  // The refusal applies to this exact flag combination, which is open()'s default. The same
  // request with mixed vertex processing goes through further down.
  r.script->failCreateDeviceFlags = {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE};
  // Added to a list that already has an entry: the count becomes 2 and the new adapter answers at
  // index 1.
  r.script->adapters.push_back({"debug adapter", {}});
  r.script->presentResults = {D3DERR_DEVICELOST};
  // The results are used up one per call, in order: the first Reset reports DEVICELOST, the second
  // E_FAIL, and the third, with the list empty, succeeds.
  r.script->resetResults = {D3DERR_DEVICELOST, static_cast<HRESULT>(E_FAIL)};
  r.script->unsupportedFormats = {D3DFMT_D24S8};
  EXPECT_EQ(r.open(), D3DERR_NOTAVAILABLE);
  // Writing into r.device hands the new device to the destructor, as open() would have done.
  EXPECT_EQ(r.direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                     D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &r.parameters,
                                     &r.device),
            D3D_OK);
  EXPECT_EQ(r.direct3D->GetAdapterCount(), 2u);
  D3DADAPTER_IDENTIFIER9 identifier;
  r.direct3D->GetAdapterIdentifier(1, 0, &identifier);
  EXPECT_STREQ(identifier.Description, "debug adapter");
  EXPECT_EQ(r.direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                          D3DFMT_D24S8),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(r.direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                          D3DFMT_D32),
            D3D_OK);
  EXPECT_EQ(r.direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(r.device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  // A loss that comes from the scripted Present goes straight to DEVICENOTRESET, without the
  // DEVICELOST step seen after injectDeviceLost.
  EXPECT_EQ(r.device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(r.device->Reset(&r.parameters), D3DERR_DEVICELOST);
  EXPECT_EQ(r.device->Reset(&r.parameters), static_cast<HRESULT>(E_FAIL));
  EXPECT_EQ(r.device->Reset(&r.parameters), D3D_OK);
  EXPECT_STREQ(D3DXGetVertexShaderProfile(r.device), "vs_3_0");
}

// The count runs as follows: creation makes it 1, QueryInterface 2 and GetSurfaceLevel 3.
// SetTexture adds nothing visible, so the three releases report 2, 1 and 0.
TEST(Recording, ReleaseCountsFollowComRules) {
  Recorded r;
  ASSERT_EQ(r.open(), D3D_OK);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DXCreateTexture(r.device, 64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  IDirect3DBaseTexture9* base = nullptr;
  ASSERT_EQ(texture->QueryInterface(IID_IDirect3DBaseTexture9, reinterpret_cast<void**>(&base)), S_OK);
  IDirect3DSurface9* surface = nullptr;
  texture->GetSurfaceLevel(0, &surface);
  // A bound texture stays alive without showing in the count.
  r.device->SetTexture(0, base);
  EXPECT_EQ(base->Release(), 2u);
  EXPECT_EQ(surface->Release(), 1u);  // the level shares its texture's count
  EXPECT_EQ(texture->Release(), 0u);
  D3DLOCKED_RECT locked;
  IDirect3DBaseTexture9* stillBound = nullptr;
  // GetTexture adds a reference for the caller, taking the count from 0 back to 1. The lock that
  // follows shows that the texel memory has survived as well.
  r.device->GetTexture(0, &stillBound);
  ASSERT_EQ(stillBound, base);
  EXPECT_EQ(static_cast<IDirect3DTexture9*>(stillBound)->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  static_cast<IDirect3DTexture9*>(stillBound)->UnlockRect(0);
  EXPECT_EQ(stillBound->Release(), 0u);
  EXPECT_EQ(stillBound->Release(), 0u);  // an extra Release changes nothing
  // Until now the binding alone has kept the texture alive, so none of the pointers to it may be
  // used after this line.
  r.device->SetTexture(0, nullptr);
}

TEST(Recording, DynamicBufferLocks) {
  Recorded r;
  ASSERT_EQ(r.open(), D3D_OK);
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(r.device->CreateVertexBuffer(16, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer,
                                         nullptr),
            D3D_OK);
  void* data = nullptr;
  // Offset and size both 0 lock the whole buffer, so byte 15, its last, may be written.
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  static_cast<uint8_t*>(data)[15] = 7;
  EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);  // already locked
  buffer->Unlock();
  // The pointer returned already includes the offset: data[7] from a lock at 8 is byte 15, where
  // the 7 was stored.
  ASSERT_EQ(buffer->Lock(8, 8, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(data)[7], 7);
  buffer->Unlock();
  // 8 + 16 = 24 runs past the 16 bytes of the buffer. The refusal must also clear the pointer,
  // which still holds the address from the previous lock.
  EXPECT_EQ(buffer->Lock(8, 16, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(data, nullptr);
  r.script->failLock = {"VertexBuffer::Lock"};
  EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(data, nullptr);
  // A default-pool buffer still referenced makes Reset refuse.
  EXPECT_EQ(r.device->Reset(&r.parameters), D3DERR_INVALIDCALL);
  EXPECT_EQ(buffer->Release(), 0u);
  EXPECT_EQ(r.device->Reset(&r.parameters), D3D_OK);
}
