#pragma once

#include "ZylEngine/Base/Extension.h"

namespace ZylEngine {
class Core;
}

namespace ZylNetworking {

/// The plug-in object the extension manager gets from ZylCreatePlugin.
class ZylNetworkingExtension : public ZylEngine::Base::Extension {
public:
    ZylNetworkingExtension() = default;
    ZylNetworkingExtension(const ZylNetworkingExtension&) = default;
    ZylNetworkingExtension& operator=(const ZylNetworkingExtension&) = default;
    ~ZylNetworkingExtension() override = default;

    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override;
    void shutdown(ZylEngine::Core& core) override;
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

/// Entry for programs that link the library directly; registers nothing.
void ZylNetworkingLibrary_Initialize(ZylEngine::Core& core);

} // namespace ZylNetworking

extern "C" ZylEngine::Base::Extension* ZylCreatePlugin();
