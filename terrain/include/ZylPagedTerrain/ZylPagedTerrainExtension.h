#pragma once

#include "ZylEngine/Base/Extension.h"

namespace ZylPagedTerrain {

/// The library's plug-in object: registers terrain pages and the generator layers the engine
/// creates by class name, and adds the library's media folder as a resource source.
class ZylPagedTerrainExtension : public ZylEngine::Base::Extension {
public:
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& configuration) override;
    void shutdown(ZylEngine::Core& core) override {}
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

/// The entry for programs that link the library: a temporary extension's `initialize`.
void ZylPagedTerrainLibrary_Initialize(ZylEngine::Core& core);

/// Where the library's media folder is, relative to the working folder.
constexpr const char* MediaSourceID = "ZylPagedTerrain";
constexpr const char* MediaFolder = "extensions/zylpagedterrain/media";

} // namespace ZylPagedTerrain
