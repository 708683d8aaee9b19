#pragma once

#include "ZylEngine/Base/Extension.h"

namespace Serkala {

/// The library as a plug-in: registers the two menu backdrops with the class factory.
class SerkalaCoreLibraryExtension : public ZylEngine::Base::Extension {
public:
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& configuration) override;
    void shutdown(ZylEngine::Core& core) override {}
    const char* getDescription() const override { return "Implements the SerkalaCore, which is used to extend Serkala."; }
    const char* getVersion() const override { return "0.0.1"; }
    const char* getAuthor() const override { return "Halvern Studios"; }
    const char* getName() const override { return "Serkala Core Library"; }
};

/// Registers "SimpleBackdropScene" and "FancyBackdropScene" with the bases
/// "RefCounted,SerkalaBackdropScene" (the character program calls it itself).
void registerBackdropScenes(ZylEngine::Core& core);

} // namespace Serkala

extern "C" __attribute__((visibility("default"))) ZylEngine::Base::Extension* ZylCreatePlugin();
