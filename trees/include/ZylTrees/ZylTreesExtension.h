#pragma once

#include "ZylEngine/Base/Extension.h"

namespace ZylTrees {

/// The library's plug-in object: registers "Tree", "TreeGenerator" and "TreeBranchDefClutter".
class ZylTreesExtension : public ZylEngine::Base::Extension {
public:
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override;
    void shutdown(ZylEngine::Core& core) override {}
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

} // namespace ZylTrees

/// The entry for applications that link the library: a temporary extension's `initialize`.
extern "C" __attribute__((visibility("default"))) void ZylTreesLibrary_Initialize(ZylEngine::Core& core);
