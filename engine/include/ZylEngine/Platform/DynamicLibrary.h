#pragma once

#include "ZylEngine/Base/RefCounted.h"

#include <string>

namespace ZylEngine::Platform {

/// A loaded shared library; the destructor unloads it. Not copyable (one handle, one owner).
class DynamicLibrary : public Base::RefCounted {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary() override;

    /// Unloads any loaded library, then loads `path`. Throws "Unable to load library '<path>'".
    void open(const std::string& path);
    void close();
    /// Address of an exported symbol; null when nothing is loaded or the symbol is missing.
    void* getProcedure(const std::string& name) const;

private:
    void* mModule = nullptr;
};

} // namespace ZylEngine::Platform
