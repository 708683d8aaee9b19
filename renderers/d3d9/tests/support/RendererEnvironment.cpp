/*
 * Sets up and tears down everything a renderer test needs around one live renderer. Construction
 * makes a randomly named temporary folder and registers it as the "media" source, then attaches
 * the log and message recorders, and only then selects the back-end and creates the renderer.
 * Tests write files, open the device and inspect the recorded lines and messages. Destruction
 * releases resources before the renderer and detaches the message recorder last, so messages sent
 * during closing can still be recorded.
 */
#include "RendererEnvironment.h"

#include <fstream>
#include <random>

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Images/Image.h"

namespace RendererTest {

std::vector<std::string> MessageRecorder::names() const
{
    std::vector<std::string> out;
    for (const auto& message : messages)
        out.push_back(message.first);
    return out;
}

Environment::Environment(ZylD3D9::Backend backend, std::shared_ptr<ZylD3D9::FaultScript> faultScript)
    : script(std::move(faultScript)), calls(std::make_shared<ZylD3D9::CallLog>()), mLog(new LogLines()),
      mMessages(new MessageRecorder())
{
    std::random_device random;
    mFolder = std::filesystem::temp_directory_path() / ("zyl-renderer-" + std::to_string(random()));
    std::filesystem::create_directories(mFolder);
    resources().addSource(new ZylEngine::IO::FileResourceManagerSource("media", mFolder.string()));
    // The cast is to a reference, so a service of another type throws std::bad_cast here.
    dynamic_cast<ZylEngine::Services::LogService&>(*core().getService("LogService")).addListener(mLog.get());
    messageService().addListener("Window.*", mMessages.get());
    messageService().addListener("Renderer.*", mMessages.get());
    // Must come before the renderer is created. It passes the member script, because the parameter
    // was moved from, and the call log goes only to the Recording back-end.
    ZylD3D9::setBackend(backend, script, backend == ZylD3D9::Backend::Recording ? calls : nullptr);
    mRenderer = new ZylD3D9Renderer::D3D9Renderer();
}

Environment::~Environment()
{
    // Resources hold device objects the renderer's device made: they go first.
    resources().cleanup(true);
    mRenderer.release();
    ZylD3D9::setBackend(ZylD3D9::Backend::OpenGL);
    messageService().removeListener("Window.*", mMessages.get());
    messageService().removeListener("Renderer.*", mMessages.get());
    // The error_code overload keeps a failed delete from throwing out of the destructor; the
    // folder is then left behind.
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
}

void Environment::setRenderer(ZylD3D9Renderer::D3D9Renderer* renderer)
{
    // Must run while the old renderer is still held, because the assignment below drops this
    // object's reference to it.
    resources().cleanup(true);
    mRenderer = renderer;
}

void Environment::openHeadless(int width, int height, int multisamples)
{
    mRenderer->open(ZylGraphics::DisplayMode(width, height, false, multisamples), "", nullptr, false,
                    ZylEngine::Math::Vector2(0.0f, 0.0f), false, false);
}

void Environment::writeFile(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path path = mFolder / name;
    // Lets a name carry subfolders: "a/b.png" first creates "a" under the media folder.
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed before the method returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Environment::logged(const std::string& line) const
{
    // Compares whole lines, so part of a logged line does not match.
    for (const std::string& entry : mLog->lines)
        if (entry == line)
            return true;
    return false;
}

uint32_t pixelOf(const ZylGraphics::Image& image, int x, int y)
{
    const unsigned char* p = image.getPixelBytes(x, y);
    // Widening before the shift keeps an alpha of 128 or more from overflowing a signed int. Bytes
    // 10 20 30 FF (hex) give 0xFF302010.
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

} // namespace RendererTest
