/*
 * Declares the plug-in class that hands the OpenAL back-end to an engine core; its shutdown does
 * nothing, so unloading must not rely on it to free audio objects.
 */
#pragma once

#include "ZylEngine/Base/Extension.h"

namespace ZylEngine {
class Core;
}

namespace ZylOpenALAudio {

/// The OpenAL library's plug-in object: registers the back-end "OpenAL" and "AudioBuffer".
class ZylOpenALAudioExtension : public ZylEngine::Base::Extension {
public:
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override;
    void shutdown(ZylEngine::Core& core) override {}
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

void OpenALAudioLibrary_Initialize(ZylEngine::Core& core);

} // namespace ZylOpenALAudio

// C linkage keeps the exported name unmangled for lookup by plain name.
extern "C" ZylEngine::Base::Extension* ZylCreatePlugin();
