#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Render/RenderListener.h"
#include "ZylGraphics/Scene/RenderStage.h"

namespace ZylGraphics {

class Camera;

/// Draws one camera's scene through an ordered set of render stages, once per frame from the
/// render queue (or once per `flagDirty` when auto redraw is off).
class Viewport : public RenderListener {
public:
    Viewport();
    ~Viewport() override;
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;

    void render(Renderer& renderer) override;

    void setCamera(Camera* camera);
    Camera* getCamera() const;
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool getEnabled() const { return mEnabled; }
    void setAutoRedraw(bool autoRedraw) { mAutoRedraw = autoRedraw; }
    bool getAutoRedraw() const { return mAutoRedraw; }
    /// A viewport without auto redraw draws once more.
    void flagDirty() { mDirty = true; }
    void setRectangle(const ZylEngine::Math::Rectangle& rectangle) { mRectangle = rectangle; }
    const ZylEngine::Math::Rectangle& getRectangle() const { return mRectangle; }
    void setSceneSetting(const std::string& name, const ZylEngine::Tools::Variant& value);
    const ZylEngine::Tools::ValueMap& getSceneSettings() const { return mSceneSettings; }
    void setClearColor(const ZylEngine::Math::Color& color) { mClearColor = color; }
    const ZylEngine::Math::Color& getClearColor() const { return mClearColor; }
    /// 1 colour, 2 depth, 4 stencil.
    void setClearFlags(int flags) { mClearFlags = flags; }
    int getClearFlags() const { return mClearFlags; }
    void setClearTargets(bool clear) { mClearTargets = clear; }
    bool getClearTargets() const { return mClearTargets; }

    /// Appends the stage to those of the order; a stage added twice renders twice.
    void addRenderingStage(RenderStage* stage, int order);
    /// Removes the first occurrence, orders ascending.
    void removeRenderingStage(RenderStage* stage);
    void clearRenderingStages();
    /// Every stage, orders ascending, clears its target with the clear colour and flags.
    void clearRenderTargets(Renderer& renderer);
    void resizeRenderTargets(int width, int height);

private:
    /// The stages in drawing order, each holding a reference.
    std::vector<ZylEngine::Tools::RefPointer<RenderStage>> orderedStages() const;

    std::map<int, std::vector<ZylEngine::Tools::RefPointer<RenderStage>>> mStages;
    ZylEngine::Tools::RefPointer<Camera> mCamera;
    ZylEngine::Math::Matrix mMatrix{true};
    ZylEngine::Math::Color mClearColor;
    bool mClearTargets = true;
    ZylEngine::Math::Rectangle mRectangle;
    ZylEngine::Tools::ValueMap mSceneSettings;
    int mClearFlags = 7;
    bool mAutoRedraw = true;
    bool mEnabled = true;
    bool mDirty = true;
};

} // namespace ZylGraphics
