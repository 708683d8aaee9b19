/*
 * Owns at most one dlopen handle: opening closes the previous library first and destruction closes
 * the last, so pointers from getProcedure must not be used after either.
 */
#include "ZylEngine/Platform/DynamicLibrary.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/PlatformLog.h"

#include <dlfcn.h>

namespace ZylEngine::Platform {

DynamicLibrary::~DynamicLibrary() { close(); }

void DynamicLibrary::open(const std::string& path)
{
    close();
    // RTLD_NOW binds symbols here, so an unresolved one fails the load instead of a later call.
    mModule = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!mModule) {
        const char* reason = dlerror();
        writePlatformLog(PlatformLogLevel::Error,
                         "Unable to load library '" + path + "': " + (reason ? reason : "unknown reason"));
        throw Exception("Unable to load library '" + path + "'");
    }
}

void DynamicLibrary::close()
{
    if (mModule) {
        dlclose(mModule);
        mModule = nullptr;
    }
}

void* DynamicLibrary::getProcedure(const std::string& name) const
{
    if (!mModule)
        return nullptr;
    return dlsym(mModule, name.c_str());
}

} // namespace ZylEngine::Platform
