#pragma once

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/RenderTarget.h"

namespace ZylGraphics {

class Camera;
class Renderer;
class Scene;

/// One step of a viewport's picture: binds its target and draws something of the scene the
/// viewport's camera looks at. Viewports run their stages in ascending order.
class RenderStage : public ZylEngine::Base::RefCounted {
public:
    /// Keeps a reference to the target; null is allowed.
    explicit RenderStage(RenderTarget* target);
    ~RenderStage() override;
    RenderStage(const RenderStage&) = delete;
    RenderStage& operator=(const RenderStage&) = delete;

    virtual void render(Renderer& renderer, Camera& camera, Scene& scene) = 0;
    /// Resizes the target; nothing without one.
    virtual void resizeTargets(int width, int height);
    /// Clears the target with the colour and flags; nothing without one.
    virtual void clearTargets(Renderer& renderer, const ZylEngine::Math::Color& color, int flags);

    RenderTarget* getTarget() const { return mTarget.get(); }

protected:
    /// Binds the target, when there is one.
    void prepareTarget(Renderer& renderer);

    ZylEngine::Tools::RefPointer<RenderTarget> mTarget;
};

} // namespace ZylGraphics
