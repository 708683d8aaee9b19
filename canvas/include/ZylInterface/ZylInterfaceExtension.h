#pragma once

#include "ZylEngine/Base/Extension.h"
#include "ZylEngine/Core.h"

namespace ZylInterface {

/// The canvas library's plug-in: registers the canvas widget with the GUI service and the
/// document classes (the spline and rectangle shapes, the line style renderers and effects,
/// the fill renderers) with the class factory. Nothing is withdrawn at shutdown.
class ZylInterfaceExtension : public ZylEngine::Base::Extension {
public:
    /// Fails with the core's missing-service error, registering nothing, without "GuiService".
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override;
    void shutdown(ZylEngine::Core&) override {}
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

/// Binds the library by linking: the plug-in's registrations, once the GUI service exists.
void ZylGraphics2Library_Initialize(ZylEngine::Core& core);

} // namespace ZylInterface

extern "C" __attribute__((visibility("default"))) ZylEngine::Base::Extension* ZylCreatePlugin();
