#pragma once

#include "ZylGraphics/Shading/ProgramParamProvider.h"

namespace ZylGraphics {

/// Whether one shadow cascade is in use. The cascade index (0 to 3) is fixed at construction.
class ShadowEnabledProgramParamProvider : public ProgramParamProvider {
public:
    explicit ShadowEnabledProgramParamProvider(int cascade) : mCascade(cascade) {}

    void setParameter(Renderer& renderer, Program& program, int index) override;
    int getCascade() const { return mCascade; }

private:
    int mCascade;
};

} // namespace ZylGraphics
