#pragma once

#include "ZylGraphics/Shading/ProgramParamProvider.h"

namespace ZylGraphics {

/// The opacity of the object being drawn.
class OpacityProgramParamProvider : public ProgramParamProvider {
public:
    void setParameter(Renderer& renderer, Program& program, int index) override;
};

} // namespace ZylGraphics
