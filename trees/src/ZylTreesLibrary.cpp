/*
 * Registers the tree classes with the engine's class factory, so that they can be made by name.
 * There are two ways in: one creates an extension and initializes it at once, the other hands out
 * an extension on which initialize has not yet run.
 */
#include "ZylTrees/ZylTreesExtension.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylTrees/Tree.h"
#include "ZylTrees/TreeBranchDefClutter.h"
#include "ZylTrees/TreeGenerator.h"

namespace ZylTrees {

void ZylTreesExtension::initialize(ZylEngine::Core&, const ZylEngine::Tools::ValueMap&)
{
    // The factory comes from the global core, not from the argument. The cast to a reference
    // throws std::bad_cast if the service is of another type.
    auto& factory = dynamic_cast<ZylEngine::Services::ClassFactory&>(
        *ZylEngine::Core::Get().getService("ClassFactory"));
    factory.addClass<Tree>("Tree", "RefCounted,Resource", "", ZylEngine::Tools::ValueMap());
    factory.addClass<TreeGenerator>("TreeGenerator", "RefCounted,Resource", "", ZylEngine::Tools::ValueMap());
    factory.addClass<TreeBranchDefClutter>("TreeBranchDefClutter", "RefCounted,Resource", "",
                                           ZylEngine::Tools::ValueMap());
}

const char* ZylTreesExtension::getDescription() const
{
    return "Provides several interfaces providing real-time information on the Zyl Engine.";
}
const char* ZylTreesExtension::getVersion() const { return "1.0.0"; }
const char* ZylTreesExtension::getAuthor() const { return "Halvern Inc"; }
const char* ZylTreesExtension::getName() const { return "Zyl Debugging Tools"; }

} // namespace ZylTrees

void ZylTreesLibrary_Initialize(ZylEngine::Core& core)
{
    ZylEngine::Tools::RefPointer<ZylTrees::ZylTreesExtension> extension(new ZylTrees::ZylTreesExtension());
    extension->initialize(core, ZylEngine::Tools::ValueMap());
}

// C linkage keeps the symbol name unmangled for lookup by name. A failed allocation returns null
// instead of throwing.
extern "C" __attribute__((visibility("default"))) ZylEngine::Base::Extension* ZylCreatePlugin()
{
    return new (std::nothrow) ZylTrees::ZylTreesExtension();
}
