#pragma once
// Choosing the back-end behind Direct3DCreate9, the call log and scripted answers of the
// recording back-end, and device-loss injection (both back-ends).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ZylD3D9/D3D9.h"

namespace ZylD3D9 {

enum class Backend {
  OpenGL,    // draws through OpenGL 4.5 core: an SDL window's context, or EGL surfaceless when headless
  Recording  // draws nothing; logs every call and answers from a FaultScript
};

// One line per call, "Name(arg, arg) = result" (result left out for void calls).
class CallLog {
 public:
  void add(std::string line);
  std::vector<std::string> lines() const;
  // Lines whose text begins with prefix, in order.
  std::vector<std::string> find(const std::string& prefix) const;
  bool contains(const std::string& line) const;
  void clear();

 private:
  mutable std::mutex mMutex;
  std::vector<std::string> mLines;
};

// Scripted answers. The defaults describe one working adapter; change what a test needs.
struct FaultScript {
  struct Adapter {
    std::string description = "GL test adapter";
    std::vector<D3DDISPLAYMODE> modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8},
                                         {1024, 768, 60, D3DFMT_X8R8G8B8}};
  };
  std::vector<Adapter> adapters = {Adapter{}};

  // CreateDevice fails with D3DERR_NOTAVAILABLE for these behaviour flags (exact value).
  std::set<DWORD> failCreateDeviceFlags;
  bool failCreateDirect3D = false;

  // CheckDeviceFormat: (format, usage, resource type) answers; everything not listed follows
  // the layer's format table.
  std::map<std::tuple<DWORD, DWORD, DWORD>, HRESULT> formatAnswers;
  std::set<DWORD> unsupportedFormats;  // refused for every usage
  HRESULT depthStencilMatch = D3D_OK;
  // CheckDeviceMultiSampleType: samples -> quality levels (absent: D3DERR_NOTAVAILABLE).
  std::map<DWORD, DWORD> multiSampleQuality = {{2, 1}, {4, 1}};

  DWORD textureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP;
  DWORD caps2 = D3DCAPS2_CANAUTOGENMIPMAP;
  DWORD maxAnisotropy = 16;
  std::string vertexProfile = "vs_3_0";
  std::string pixelProfile = "ps_3_0";

  // Answers handed out one per call before the normal behaviour resumes.
  std::deque<HRESULT> presentResults;
  std::deque<HRESULT> testCooperativeLevelResults;
  std::deque<HRESULT> resetResults;
  // Create calls (by name, e.g. "CreateVertexBuffer") that fail with D3DERR_OUTOFVIDEOMEMORY.
  std::set<std::string> failCreate;
  // Lock calls (by name, e.g. "VertexBuffer::Lock") that fail with D3DERR_INVALIDCALL.
  std::set<std::string> failLock;
  // Reset refuses (D3DERR_INVALIDCALL) while default-pool objects are still referenced, as D3D9 does.
  bool strictReset = true;
};

// Back-end and script used by Direct3DCreate9 from now on (process-wide).
void setBackend(Backend backend, std::shared_ptr<FaultScript> script = nullptr, std::shared_ptr<CallLog> log = nullptr);
Backend getBackend();

// A Direct3D object of the given back-end, independent of setBackend.
IDirect3D9* createDirect3D(Backend backend, std::shared_ptr<FaultScript> script = nullptr,
                           std::shared_ptr<CallLog> log = nullptr);

// Device-loss injection on a device of either back-end: the next Present answers
// D3DERR_DEVICELOST; TestCooperativeLevel then answers DEVICELOST `lostTests` times and
// DEVICENOTRESET until Reset succeeds. While lost, draws and clears are ignored.
void injectDeviceLost(IDirect3DDevice9* device, int lostTests = 0);

// Number of GL draw calls a device has issued (0 on the recording back-end).
uint64_t getDrawCallCount(IDirect3DDevice9* device);

}  // namespace ZylD3D9
