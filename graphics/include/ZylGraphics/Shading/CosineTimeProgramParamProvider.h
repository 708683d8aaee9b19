#pragma once

#include "ZylGraphics/Shading/ProgramParamProvider.h"

namespace ZylGraphics {

/// The cosine of the core's run time.
class CosineTimeProgramParamProvider : public ProgramParamProvider {
public:
    void setParameter(Renderer& renderer, Program& program, int index) override;
};

} // namespace ZylGraphics
