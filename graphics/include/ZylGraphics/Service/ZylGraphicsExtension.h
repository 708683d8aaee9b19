#pragma once

#include "ZylEngine/Base/Extension.h"

namespace ZylEngine {
class Core;
}

namespace ZylGraphics {

/// The graphics library's plug-in object: its `initialize` registers the graphics service and
/// the library's other services and class factories with the core.
class ZylGraphicsExtension : public ZylEngine::Base::Extension {
public:
    ZylGraphicsExtension() = default;
    ~ZylGraphicsExtension() override = default;

    /// The values are not consulted.
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override;
    void shutdown(ZylEngine::Core& core) override {}

    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

/// The entry an application uses when it links the library: runs a temporary extension's
/// `initialize` with an empty value map.
__attribute__((visibility("default"))) void ZylGraphicsLibrary_Initialize(ZylEngine::Core& core);

} // namespace ZylGraphics

/// The plug-in entry: a new extension owned by the caller.
extern "C" __attribute__((visibility("default"))) ZylEngine::Base::Extension* ZylCreatePlugin();
