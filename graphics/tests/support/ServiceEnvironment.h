#pragma once

#include <string>
#include <vector>

#include "RecordingRenderer.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Service/DisplaySettings.h"
#include "ZylGraphics/Service/GraphicsService.h"

/// The recording environment with the graphics library entered: the graphics service is
/// registered, log lines are captured and the display is a fake one of a chosen size.
namespace ServiceTest {

/// The current display mode the graphics service sees; registered while it exists.
class FakeDisplay : public ZylGraphics::DisplaySettingsProvider {
public:
    FakeDisplay();
    ~FakeDisplay() override;
    FakeDisplay(const FakeDisplay&) = delete;
    FakeDisplay& operator=(const FakeDisplay&) = delete;

    bool getCurrentDisplaySize(int& width, int& height) override;

    bool readable = false;
    int width = 0;
    int height = 0;
};

struct LogLine {
    ZylEngine::Services::LogLevel level;
    std::string message;
};

class LogCapture : public ZylEngine::Services::LogListener {
public:
    std::vector<LogLine> lines;

protected:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel level, const std::string& library,
                    const std::string& className, const std::string& function) override;
};

class ServiceEnvironment : public RecordingTest::RecordingEnvironment {
public:
    /// Runs the library entry on the recording core, whose resources come from the media
    /// folder and whose programs declare the constants of their files; the desktop work area is 1920 x 1080 and the display cannot be read until
    /// `display` says otherwise. A service given is registered and initialised in place of the
    /// library entry's own.
    explicit ServiceEnvironment(ZylGraphics::GraphicsService* service = nullptr);
    ~ServiceEnvironment();

    ZylGraphics::GraphicsService& service();
    void setOption(const std::string& path, const ZylEngine::Tools::Variant& value);
    /// The graphics service's `setRenderer` with the given renderer, else the recording one.
    void startRenderer(ZylGraphics::Renderer* renderer = nullptr);

    /// The captured messages, oldest first.
    std::vector<std::string> messages() const;
    /// Forgets the captured messages (long runs that read none of them).
    void clearMessages();
    bool logged(const std::string& message) const;

    FakeDisplay display;

private:
    ZylEngine::Tools::RefPointer<LogCapture> mLog;
};

} // namespace ServiceTest
