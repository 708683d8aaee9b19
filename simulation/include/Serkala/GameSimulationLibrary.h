#pragma once

#include "ZylEngine/Base/Extension.h"

namespace Serkala {

/// The game-simulation library's extension: registers the library's classes with the class
/// factory and fills the component visibility lists.
class GameSimulationLibrary : public ZylEngine::Base::Extension {
public:
    GameSimulationLibrary() = default;
    ~GameSimulationLibrary() override = default;

    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& configuration) override;
    void shutdown(ZylEngine::Core&) override {}

    const char* getDescription() const override { return "The Serkala Simulation Engine"; }
    const char* getVersion() const override { return "0.0.1"; }
    const char* getAuthor() const override { return "Halvern Inc"; }
    const char* getName() const override { return "Serkala Simulation"; }
};

} // namespace Serkala
