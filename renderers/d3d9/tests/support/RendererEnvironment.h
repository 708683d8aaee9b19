#pragma once
// A core with log, message, class-factory and resource-manager services, a buffer manager, a
// temporary media folder and one Direct3D 9 renderer on the chosen back-end of the layer.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RecordingRenderer.h"
#include "ZylD3D9/Platform.h"
#include "ZylD3D9Renderer/D3D9Renderer.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Services/LogListener.h"

namespace RendererTest {

class LogLines : public ZylEngine::Services::LogListener {
public:
    std::vector<std::string> lines;

protected:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&, const std::string&,
                    const std::string&) override
    {
        lines.push_back(message);
    }
};

class MessageRecorder : public ZylEngine::Base::MessageListener2 {
public:
    void onMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values) override
    {
        messages.emplace_back(name, values);
    }
    std::vector<std::pair<std::string, ZylEngine::Tools::ValueMap>> messages;
    std::vector<std::string> names() const;
};

class Environment {
public:
    /// The layer's back-end is chosen for the renderer made here (and restored to OpenGL after).
    explicit Environment(ZylD3D9::Backend backend = ZylD3D9::Backend::OpenGL,
                         std::shared_ptr<ZylD3D9::FaultScript> script = std::make_shared<ZylD3D9::FaultScript>());
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    ZylEngine::Core& core() { return mRecording.core(); }
    ZylEngine::Services::ResourceManager& resources() { return mRecording.resources(); }
    ZylEngine::Services::MessageService& messageService() { return mRecording.messages(); }
    ZylD3D9Renderer::D3D9Renderer& renderer() { return *mRenderer; }
    /// Opens the device without a window (a headless back buffer of that size).
    void openHeadless(int width = 256, int height = 256, int multisamples = 0);
    /// Replaces the renderer by a new one (closing the old).
    void setRenderer(ZylD3D9Renderer::D3D9Renderer* renderer);

    void writeFile(const std::string& name, const std::string& bytes);
    const std::filesystem::path& folder() const { return mFolder; }
    /// Listens to every message whose name begins with "Window." or "Renderer.".
    MessageRecorder& messages() { return *mMessages; }
    const std::vector<std::string>& logLines() const { return mLog->lines; }
    bool logged(const std::string& line) const;

    std::shared_ptr<ZylD3D9::FaultScript> script;
    std::shared_ptr<ZylD3D9::CallLog> calls;

private:
    RecordingTest::RecordingEnvironment mRecording;
    std::filesystem::path mFolder;
    ZylEngine::Tools::RefPointer<LogLines> mLog;
    ZylEngine::Tools::RefPointer<MessageRecorder> mMessages;
    ZylEngine::Tools::RefPointer<ZylD3D9Renderer::D3D9Renderer> mRenderer;
};

/// BGRA bytes of a headless back buffer read through a screenshot-style copy; 0xAARRGGBB.
uint32_t pixelOf(const ZylGraphics::Image& image, int x, int y);

} // namespace RendererTest
