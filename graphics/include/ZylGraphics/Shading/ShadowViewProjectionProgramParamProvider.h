#pragma once

#include "ZylGraphics/Shading/ProgramParamProvider.h"

namespace ZylGraphics {

/// The light transform of one shadow cascade. The cascade index (0 to 3) is fixed at construction.
class ShadowViewProjectionProgramParamProvider : public ProgramParamProvider {
public:
    explicit ShadowViewProjectionProgramParamProvider(int cascade) : mCascade(cascade) {}

    void setParameter(Renderer& renderer, Program& program, int index) override;
    int getCascade() const { return mCascade; }

private:
    int mCascade;
};

} // namespace ZylGraphics
