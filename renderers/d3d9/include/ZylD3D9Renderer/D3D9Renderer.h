#pragma once
// The render core's renderer on the Direct3D 9 layer: the program window, the device with its
// back buffer and depth-stencil surface, frames and draw calls, device loss and screenshots.

#include <string>
#include <utility>
#include <vector>

#include "ZylD3D9/D3D9.h"
#include "ZylD3D9Renderer/Win32Window.h"
#include "ZylEngine/Base/Extension.h"
#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Math/Color.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/StencilTest.h"

namespace ZylEngine {
class Core;
}

namespace ZylD3D9Renderer {

class D3D9Renderer : public ZylGraphics::Renderer {
public:
    D3D9Renderer();
    ~D3D9Renderer() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);

    // Window, device and capabilities
    void update(float seconds) override;
    void onWindowResized(int width, int height) override;
    ZylGraphics::PixelFormat getSuitableTextureFormat(ZylGraphics::PixelFormat format) override;
    void getDisplayModeList(std::vector<ZylGraphics::DisplayMode>& modes) override;
    bool getDynamicModeChangeSupported() override { return true; }
    bool getMultiSampleSupported(int samples, bool fullscreen) override;
    bool getNonPowerOf2TexturesSupported() override;
    int getMaxAnisotropyLevel() override { return int(mDeviceCaps.MaxAnisotropy); }
    bool getCompressedTextureSupport(ZylGraphics::PixelFormat format) override;
    std::string getDeviceName() override;
    ZylGraphics::ShaderProfile getShaderProfile() override { return mShaderProfile; }
    void setAnisotropyLevel(int level) override;
    float getTexelXOffset() override { return -0.5f; }
    float getTexelYOffset() override { return 0.5f; }
    void setWindowTitle(const std::string& title) override { mWindow.setTitle(title); }
    void setBrightness(float brightness) override;

    // State binding
    void setCamera(const ZylEngine::Math::Rectangle& rectangle) override;
    void setClippingRectangle(const ZylEngine::Math::Rectangle& rectangle) override;
    void setVertexDeclaration(ZylGraphics::VertexDeclaration* declaration) override;
    void setVertexBuffer(ZylGraphics::VertexBuffer* buffer) override;
    void setInstanceBuffer(ZylGraphics::VertexBuffer* buffer) override;
    void setInstanceCount(int count) override;
    void setIndexBuffer(ZylGraphics::IndexBuffer* buffer) override;
    void setClearColor(const ZylEngine::Math::Color& color) override { mClearColor = color; }
    void setDepthBuffer(ZylGraphics::DepthBuffer* buffer) override;
    /// Throws for an index outside 0 to 3.
    void setRenderTarget(int index, ZylGraphics::Texture* texture, int level, bool resetOthers) override;
    void setRenderState(ZylGraphics::RenderState* state) override;
    void setProgram(ZylGraphics::Program* program) override;

    // Cursor
    void setCursorVisible(bool visible) override;
    void setCaptureCursor(bool capture) override {}
    void setCursorPosition(int x, int y) override { mWindow.setCursorPosition(x, y); }
    void setCursor(int hotX, int hotY, ZylGraphics::Image& image) override;
    void setHardwareCursorPosition(int x, int y);

    // Window and frame
    void open(const ZylGraphics::DisplayMode& mode, const std::string& title, void* icon, bool createWindow,
              const ZylEngine::Math::Vector2& position, bool centre, bool last) override;
    void close() override;
    void saveScreenshot(const std::string& path, bool inBackground) override;
    void copyDirect(ZylGraphics::DepthBuffer* source, ZylGraphics::DepthBuffer* destination) override;
    void copyDirect(ZylGraphics::Texture* source, ZylGraphics::Texture* destination) override;
    void clear(int flags) override;
    void begin() override;
    void end() override;
    void present() override;
    using ZylGraphics::Renderer::render;
    void render(const ZylGraphics::RenderOp& op) override;
    void* getWindowHandle() override { return mWindow.getHandle(); }
    void setWindowSize(const ZylEngine::Math::Vector2& size) override { mWindow.setSize(size); }
    void getRenderTextureData(ZylGraphics::Texture* texture, ZylGraphics::Image& image) override;

    ZylGraphics::VertexBuffer* createVertexBuffer() override;
    ZylGraphics::IndexBuffer* createIndexBuffer() override;
    ZylGraphics::VertexDeclaration* createVertexDeclaration() override;
    ZylGraphics::Program* createProgram() override;
    ZylGraphics::Texture* createTexture() override;
    ZylGraphics::DepthBuffer* createDepthBuffer() override;
    ZylGraphics::RenderState* createRenderState() override;
    ZylGraphics::SamplerState* createSamplerState() override;

    // Own members
    void createDevice();
    void setupPresentParameters(const ZylGraphics::DisplayMode& mode);
    unsigned getBestRefreshRate(const ZylGraphics::DisplayMode& mode);
    void setDefaultRenderStates();
    void releaseDevice();
    /// Releases every default-pool object, resets the device and restores them. Returns false
    /// when the device answered lost: the flag stays set and a later `update` tries again.
    /// Throws "Could not release Back Buffer." or "Unable to reset Direct3D9 display mode".
    bool resetDevice();
    /// Takes the back buffer and depth-stencil surface again, sets the default states and
    /// restores every released default-pool object ("Renderer.OnRestoreBuffers").
    void restoreDeviceObjects();
    void setStencilTest(const ZylGraphics::StencilTest& test);
    void setStencilEnabled(bool enabled);

    bool getAnisotropyEnabled() const { return mAnisotropyEnabled; }
    const D3DCAPS9& getDeviceCaps() const { return mDeviceCaps; }
    const ZylEngine::Math::Color& getClearColor() const { return mClearColor; }
    bool getDeviceLost() const { return mDeviceLost; }
    IDirect3DDevice9* getDevice() const { return mDevice; }
    IDirect3D9* getDirect3D() const { return mDirect3D; }
    IDirect3DSurface9* getBackBuffer() const { return mBackBuffer; }
    const D3DPRESENT_PARAMETERS& getPresentParameters() const { return mPresentParameters; }
    Win32Window& getWindow() { return mWindow; }

private:
    /// After a refused reset in `open`: back to the previous mode and its back buffer, the window
    /// given that size again, "Renderer.OnDisplayModeKept" broadcast (width, height asked;
    /// kept-width, kept-height; message).
    void keepDisplayMode(const ZylGraphics::DisplayMode& previous, const ZylGraphics::DisplayMode& asked,
                         const std::string& reason, const std::string& title, void* icon,
                         const ZylEngine::Math::Vector2& position, bool centre, bool last);

    Win32Window mWindow;
    ZylGraphics::ShaderProfile mShaderProfile = ZylGraphics::ShaderProfileNone;
    D3DPRESENT_PARAMETERS mPresentParameters{};
    IDirect3DSurface9* mBackBuffer = nullptr;
    IDirect3DSurface9* mDepthStencilSurface = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    D3DCAPS9 mDeviceCaps{};
    IDirect3D9* mDirect3D = nullptr;
    ZylEngine::Math::Color mClearColor{0.2f, 0.2f, 0.2f, 1.0f};
    bool mAnisotropyEnabled = false;
    bool mDeviceLost = false;
    bool mReopening = false;
    std::pair<int, int> mKeptSize{0, 0}; // the size the window was given back after a kept mode
    IDirect3DSurface9* mBoundDepthSurface = nullptr; // not owned: what setDepthBuffer last bound
};

/// Writes a screenshot's pixels on a thread-pool worker.
class SaveScreenshotTask : public ZylEngine::Base::Task {
public:
    SaveScreenshotTask() : Task("") {}
    void run() override;
    void setImage(const void* data, int width, int height, ZylGraphics::PixelFormat format, int pitch)
    {
        mImage.setData(data, width, height, 1, format, pitch);
    }
    void setFileName(const std::string& name) { mFileName = name; }

private:
    std::string mFileName;
    ZylGraphics::Image mImage;
};

class ZylD3D9RendererExtension : public ZylEngine::Base::Extension {
public:
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& configuration) override;
    void shutdown(ZylEngine::Core& core) override {}
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

void ZylD3D9RendererLibrary_Initialize(ZylEngine::Core& core);

} // namespace ZylD3D9Renderer
