#pragma once

#include "ZylGraphics/Scene/Renderable.h"

namespace ZylGraphics {

/// A renderable a scene keeps as its background and advances with the scene's update.
class BackgroundRenderable : public Renderable {
public:
    using Renderable::Renderable;
};

} // namespace ZylGraphics
