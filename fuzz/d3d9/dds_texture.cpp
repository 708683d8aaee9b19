// DDS files through the layer's in-memory texture loader, on a recording device: a texture
// read from the bytes is locked level by level and written back.
#include <cstdint>
#include <memory>

#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9/Platform.h"

namespace {

// One device serves the whole run: it is created with the log at start-up, and each input then
// loads, locks, saves and releases a texture on it. The log is shared with the Direct3D object,
// and keeping a reference here lets each input clear it.
std::shared_ptr<ZylD3D9::CallLog> callLog;
IDirect3DDevice9* device = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    callLog = std::make_shared<ZylD3D9::CallLog>();
    IDirect3D9* direct3D =
        ZylD3D9::createDirect3D(ZylD3D9::Backend::Recording, std::make_shared<ZylD3D9::FaultScript>(), callLog);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Still null when CreateDevice delivered no device; each input then ends here.
    if (!device)
        return 0;
    IDirect3DTexture9* texture = nullptr;
    if (D3DXCreateTextureFromFileInMemory(device, data, static_cast<UINT>(size), &texture) == D3D_OK && texture) {
        for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
            D3DLOCKED_RECT locked{};
            // Only a lock that succeeded is undone; a refused level is passed over and the next
            // one is still tried.
            if (texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK)
                texture->UnlockRect(level);
        }
        LPD3DXBUFFER saved = nullptr;
        if (D3DXSaveTextureToFileInMemory(&saved, D3DXIFF_DDS, texture, nullptr) == D3D_OK && saved)
            saved->Release();
        texture->Release();
    }
    // The log outlives the input, so emptying it here keeps recorded calls from piling up over a
    // long run.
    callLog->clear();
    return 0;
}
