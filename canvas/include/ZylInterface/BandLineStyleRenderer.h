#pragma once

#include "ZylInterface/LineStyle.h"

namespace ZylInterface {

/// The size and colour settings of the band renderers (pen, texture pen, airbrush): each point's
/// half width is multiplier × size + offset, and an enabled override colour replaces the
/// points' colours.
class BandLineStyleRenderer : public LineStyleRenderer {
public:
    void setSizeMultiplier(float value) { mSizeMultiplier = value; }
    float getSizeMultiplier() const { return mSizeMultiplier; }
    void setSizeOffset(float value) { mSizeOffset = value; }
    float getSizeOffset() const { return mSizeOffset; }
    void setColorOverride(bool enabled, const ZylEngine::Math::Color& color)
    {
        mColorOverrideEnabled = enabled;
        mOverrideColor = color;
    }
    bool getColorOverrideEnabled() const { return mColorOverrideEnabled; }
    const ZylEngine::Math::Color& getOverrideColor() const { return mOverrideColor; }

protected:
    float mSizeMultiplier = 1.0f;
    float mSizeOffset = 0.0f;
    bool mColorOverrideEnabled = false;
    ZylEngine::Math::Color mOverrideColor = ZylEngine::Math::Color::White;
};

} // namespace ZylInterface
