#pragma once

#include "ZylEngine/Base/Extension.h"

namespace ZylParticleSystem {

/// The library's plug-in object: registers the resource, node and value classes.
class ZylParticleSystemExtension : public ZylEngine::Base::Extension {
public:
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override;
    void shutdown(ZylEngine::Core& core) override {}
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

/// The entry for applications that link the library: a temporary extension's `initialize`.
__attribute__((visibility("default"))) void ZylParticleSystemLibrary_Initialize(ZylEngine::Core& core);

} // namespace ZylParticleSystem
