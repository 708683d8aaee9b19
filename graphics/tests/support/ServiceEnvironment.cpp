/*
 * Starts the graphics library, or a service the test supplies, on the recording core and lets the
 * test drive it and read its log. The `display` member is constructed before the constructor body
 * runs, so it is already the registered provider when the graphics service initialises. Captured
 * log lines collect in one LogCapture, which `messages()` and `logged()` read and
 * `clearMessages()` empties.
 */
#include "ServiceEnvironment.h"

#include <algorithm>

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ShadingSupport.h"
#include "ZylEngine/Platform/DesktopProvider.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylGraphics/Service/ZylGraphicsExtension.h"

namespace ServiceTest {

FakeDisplay::FakeDisplay() { ZylGraphics::setDisplaySettingsProvider(this); }

FakeDisplay::~FakeDisplay()
{
    // A display created later may have taken the slot, and clearing it then would unregister that
    // one.
    if (ZylGraphics::getDisplaySettingsProvider() == this)
        ZylGraphics::setDisplaySettingsProvider(nullptr);
}

bool FakeDisplay::getCurrentDisplaySize(int& w, int& h)
{
    if (!readable)
        return false;
    w = width;
    h = height;
    return true;
}

void LogCapture::logMessage(const std::string& message, ZylEngine::Services::LogLevel level, const std::string&,
                            const std::string&, const std::string&)
{
    lines.push_back({level, message});
}

ServiceEnvironment::ServiceEnvironment(ZylGraphics::GraphicsService* service) : mLog(new LogCapture())
{
    ZylEngine::Platform::setDefaultDesktopAreaResolution(1920, 1080);
    resources().addSource(new ZylEngine::IO::FileResourceManagerSource("media", ZYL_TEST_SOURCE_DIR "/media"));
    ZylEngine::Services::ClassFactory::Get().addClass<ShadingTest::DeclaringProgram>("Program", "RefCounted,Resource");
    // The listener is added before the graphics service starts, so lines logged during its
    // start-up are captured too.
    dynamic_cast<ZylEngine::Services::LogService&>(*core().getService("LogService")).addListener(mLog);
    if (service) {
        // `service()` looks up "GraphicsService", so a given service has to return that as its
        // class name.
        core().addService(service->getClassName(), service);
        service->initialize(core());
    } else {
        ZylGraphics::ZylGraphicsLibrary_Initialize(core());
    }
}

ServiceEnvironment::~ServiceEnvironment() = default;

ZylGraphics::GraphicsService& ServiceEnvironment::service()
{
    return dynamic_cast<ZylGraphics::GraphicsService&>(*core().getService("GraphicsService"));
}

void ServiceEnvironment::setOption(const std::string& path, const ZylEngine::Tools::Variant& value)
{
    core().setConfigurationOption(path, value);
}

void ServiceEnvironment::startRenderer(ZylGraphics::Renderer* renderer)
{
    // The parameter hides the method of the same name, hence `this->`.
    service().setRenderer(core(), renderer ? renderer : &this->renderer());
}

void ServiceEnvironment::clearMessages() { mLog->lines.clear(); }

std::vector<std::string> ServiceEnvironment::messages() const
{
    std::vector<std::string> out;
    for (const LogLine& line : mLog->lines)
        out.push_back(line.message);
    return out;
}

bool ServiceEnvironment::logged(const std::string& message) const
{
    const auto all = messages();
    // Matches a whole message, not a part of one.
    return std::find(all.begin(), all.end(), message) != all.end();
}

} // namespace ServiceTest
