#pragma once

#include "ZylGraphics/Shading/ProgramParamProvider.h"

namespace ZylGraphics {

/// The core's run time in seconds.
class TimeProgramParamProvider : public ProgramParamProvider {
public:
    void setParameter(Renderer& renderer, Program& program, int index) override;
};

} // namespace ZylGraphics
