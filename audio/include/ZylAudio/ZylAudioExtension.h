#pragma once

#include "ZylEngine/Base/Extension.h"

namespace ZylEngine {
class Core;
}

namespace ZylAudio {

/// The audio library's plug-in object: registers the "AudioService".
class ZylAudioExtension : public ZylEngine::Base::Extension {
public:
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override;
    void shutdown(ZylEngine::Core& core) override {}
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

/// The library entry the application core calls after the back-end and codec entries.
void ZylAudioLibrary_Initialize(ZylEngine::Core& core);

} // namespace ZylAudio

extern "C" ZylEngine::Base::Extension* ZylCreatePlugin();
