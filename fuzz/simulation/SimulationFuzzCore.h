#pragma once

// The compositing fuzz core with the simulation library entered on it.

#include "Serkala/GameSimulationLibrary.h"
#include "compositing/FuzzCore.h"

namespace SimulationFuzz {

inline ZylEngine::Core& core()
{
    static ZylEngine::Core* instance = [] {
        ZylEngine::Core& made = CompositingFuzz::core();
        ZylEngine::Tools::RefPointer<Serkala::GameSimulationLibrary> library(new Serkala::GameSimulationLibrary());
        library->initialize(made, ZylEngine::Tools::ValueMap());
        return &made;
    }();
    return *instance;
}

} // namespace SimulationFuzz
