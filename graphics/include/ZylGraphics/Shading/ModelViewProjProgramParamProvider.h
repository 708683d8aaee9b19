/*
 * Hands a program the whole model, view and projection chain as one constant, bound by registered
 * name.
 */
#pragma once

#include "ZylGraphics/Shading/ProgramParamProvider.h"

namespace ZylGraphics {

/// The model-view-projection transform.
class ModelViewProjProgramParamProvider : public ProgramParamProvider {
public:
    void setParameter(Renderer& renderer, Program& program, int index) override;
};

} // namespace ZylGraphics
