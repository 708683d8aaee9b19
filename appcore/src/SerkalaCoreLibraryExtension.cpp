/*
 * Makes the two backdrop scene classes known to the engine by name. The plug-in entry point hands
 * out an extension, and its initialize step adds both to the ClassFactory service.
 */
#include "SerkalaCore/SerkalaCoreLibraryExtension.h"

#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"

namespace Serkala {

void registerBackdropScenes(ZylEngine::Core& core)
{
    // An absent service and one of another type both end as null here, so either throws before a
    // class is added.
    auto* factory = dynamic_cast<ZylEngine::Services::ClassFactory*>(core.getService("ClassFactory"));
    if (!factory)
        throw ZylEngine::Exception("The service ClassFactory is not a class factory");
    factory->addClass<SimpleBackdropScene>("SimpleBackdropScene", "RefCounted,SerkalaBackdropScene");
    factory->addClass<FancyBackdropScene>("FancyBackdropScene", "RefCounted,SerkalaBackdropScene");
}

void SerkalaCoreLibraryExtension::initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap&)
{
    core.log("  Adding Menu Backdrops");
    registerBackdropScenes(core);
}

} // namespace Serkala

// C linkage keeps the exported name unmangled, so it can be looked up as plain text.
extern "C" ZylEngine::Base::Extension* ZylCreatePlugin()
{
    return new Serkala::SerkalaCoreLibraryExtension();
}
