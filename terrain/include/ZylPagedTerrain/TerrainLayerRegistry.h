#pragma once

#include "ZylEngine/Services/ClassFactory.h"

namespace ZylPagedTerrain {

/// Registers the generator layers that the engine creates by class name.
void registerGeneratorLayers(ZylEngine::Services::ClassFactory& factory);

} // namespace ZylPagedTerrain
