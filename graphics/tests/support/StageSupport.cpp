/*
 * Writes what happens to a render target or renderable into a shared call log, so that a test can
 * check the order of events across objects. A marker also copies the renderer's state at the
 * moment of its draw, and `draws()` filters a log down to the draw lines.
 */
#include "support/StageSupport.h"

#include "ZylGraphics/Render/Renderer.h"

namespace StageTest {

void LoggingTarget::prepareRenderTargets(ZylGraphics::Renderer&) { mLog->push_back("prepare " + mName); }

void LoggingTarget::onResize(int width, int height)
{
    mLog->push_back("resize " + mName + " " + std::to_string(width) + "x" + std::to_string(height));
}

MarkerRenderable::MarkerRenderable(RecordingTest::CallLog log, std::string name,
                                   const std::vector<std::string>& flags)
    : mLog(std::move(log)), mName(std::move(name)),
      mBounds(ZylEngine::Math::Vector3(-0.5f, -0.5f, -0.5f), ZylEngine::Math::Vector3(0.5f, 0.5f, 0.5f))
{
    setRenderFlags(flags);
}

void MarkerRenderable::render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera&)
{
    mLog->push_back("draw " + mName);
    ++draws;
    last.techniqueOverride = renderer.getTechniqueOverride();
    last.mirrorMode = renderer.getMirrorMode();
    last.upperClip = renderer.getMirrorUpperClip();
    last.lowerClip = renderer.getMirrorLowerClip();
    // Only the pointer is kept, so it may be read only while those settings still exist.
    last.sceneSettings = renderer.getSceneSettings();
    last.view = renderer.getTransform(ZylGraphics::TransformView);
}

std::vector<std::string> draws(const std::vector<std::string>& calls)
{
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test.
        if (call.rfind("draw ", 0) == 0)
            out.push_back(call);
    }
    return out;
}

} // namespace StageTest
