/*
 * Serves a shader parameter on each setParameter call, with no state declared beyond its base
 * class.
 */
#pragma once

#include "ZylGraphics/Shading/ProgramParamProvider.h"

namespace ZylGraphics {

/// The view-projection transform.
class ViewProjProgramParamProvider : public ProgramParamProvider {
public:
    void setParameter(Renderer& renderer, Program& program, int index) override;
};

} // namespace ZylGraphics
