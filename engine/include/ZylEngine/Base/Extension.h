#pragma once

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine {
class Core;
}

namespace ZylEngine::Base {

/// The plug-in object of a library. Each engine and game library exports
/// `extern "C" ZylEngine::Base::Extension* ZylCreatePlugin()`, which returns a new extension
/// with a reference count of 0; the extension manager then calls `initialize` once.
class Extension : public RefCounted {
public:
    Extension() = default;
    Extension(const Extension&) = default;
    Extension& operator=(const Extension&) = default;
    ~Extension() override;

    /// Registers the library's services, factories and resources with the core; values are
    /// the configuration values of the library's entry in its extension list.
    virtual void initialize(Core& core, const Tools::ValueMap& values) = 0;
    virtual void shutdown(Core& core) = 0;

    virtual const char* getDescription() const = 0;
    virtual const char* getVersion() const = 0;
    virtual const char* getAuthor() const = 0;
    virtual const char* getName() const = 0;
};

/// The type of a library's plug-in entry.
using ExtensionFactoryFunction = Extension* (*)();

} // namespace ZylEngine::Base
