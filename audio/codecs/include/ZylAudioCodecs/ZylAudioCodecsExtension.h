/*
 * Declares how the codecs reach an engine core, as a plug-in object or through a plain initialize
 * function.
 */
#pragma once

#include "ZylEngine/Base/Extension.h"

namespace ZylEngine {
class Core;
}

namespace ZylAudioCodecs {

/// The codec plug-in object: registers the "ogg" and "wav" decoders.
class ZylAudioCodecsExtension : public ZylEngine::Base::Extension {
public:
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override;
    // Does nothing, so registrations made in initialize are not undone here.
    void shutdown(ZylEngine::Core& core) override {}
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

void ZylAudioCodecsLibrary_Initialize(ZylEngine::Core& core);

} // namespace ZylAudioCodecs

// C linkage keeps the exported name unmangled for lookup by name.
extern "C" ZylEngine::Base::Extension* ZylCreatePlugin();
