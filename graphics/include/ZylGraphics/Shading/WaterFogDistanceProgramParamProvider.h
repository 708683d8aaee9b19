#pragma once

#include "ZylGraphics/Shading/ProgramParamProvider.h"

namespace ZylGraphics {

/// The water fog distance.
class WaterFogDistanceProgramParamProvider : public ProgramParamProvider {
public:
    void setParameter(Renderer& renderer, Program& program, int index) override;
};

} // namespace ZylGraphics
