#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Math/AABB.h"
#include "ZylGraphics/Render/RenderTarget.h"
#include "ZylGraphics/Scene/Renderable.h"
#include "support/RecordingRenderer.h"

/// Helpers for tests of stages and viewports: a render target and a renderable that write
/// what happens to them into the recording renderer's call log.
namespace StageTest {

/// Logs "prepare <name>" and "resize <name> <w>x<h>"; clearing goes through the base, which
/// logs the renderer's setClearColor, this target's prepare and the renderer's clear.
class LoggingTarget : public ZylGraphics::RenderTarget {
public:
    LoggingTarget(RecordingTest::CallLog log, std::string name) : mLog(std::move(log)), mName(std::move(name)) {}

    void prepareRenderTargets(ZylGraphics::Renderer& renderer) override;
    ZylGraphics::Texture* getTarget() const override { return nullptr; }
    void onResize(int width, int height) override;

private:
    RecordingTest::CallLog mLog;
    std::string mName;
};

/// The renderer state a marker saw when it was drawn.
struct DrawState {
    std::string techniqueOverride;
    bool mirrorMode = false;
    float upperClip = 0.0f;
    float lowerClip = 0.0f;
    const ZylEngine::Tools::ValueMap* sceneSettings = nullptr;
    ZylEngine::Math::Matrix view;
};

/// A renderable with unit bounds around its node that logs "draw <name>" when drawn and keeps
/// the renderer state of its last draw.
class MarkerRenderable : public ZylGraphics::Renderable {
public:
    MarkerRenderable(RecordingTest::CallLog log, std::string name, const std::vector<std::string>& flags);

    void render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera& camera) override;
    const ZylEngine::Math::AABB& getBounds() const override { return mBounds; }
    bool isReady() const override { return true; }

    DrawState last;
    int draws = 0;

private:
    RecordingTest::CallLog mLog;
    std::string mName;
    ZylEngine::Math::AABB mBounds;
};

/// The calls of the log that begin with "draw ", in order.
std::vector<std::string> draws(const std::vector<std::string>& calls);

} // namespace StageTest
