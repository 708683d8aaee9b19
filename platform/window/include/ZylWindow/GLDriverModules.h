#pragma once
// Keeps the GL driver's modules loaded once a context (or a window able to hold one) has loaded
// them. Ending the last context or the window system's connection makes Mesa unload its driver,
// and the allocations the driver's own globals still hold would then read as leaks to the
// process's leak check, from a module it can no longer name; loading the driver again for the
// next context would cost as much as the first time, too. Used by the window layer and the
// Direct3D layer's OpenGL back-end (header-only: the two libraries link nothing of each other).

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace ZylWindow {

inline void keepGLDriverLoaded()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            const std::string base = name.substr(name.find_last_of('/') + 1);
            if ((name.find("/dri/") != std::string::npos && base.ends_with("_dri.so")) ||
                base.starts_with("libGLX_mesa.so") || base.starts_with("libEGL_mesa.so") ||
                base.starts_with("libgallium"))
                static_cast<std::vector<std::string>*>(data)->push_back(name);
            return 0;
        },
        &names);
    // Each is already loaded: this only takes a reference that is never given back.
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace ZylWindow
