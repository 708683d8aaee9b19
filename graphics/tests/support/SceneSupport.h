#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Renderable.h"
#include "ZylGraphics/Scene/SceneNode.h"

/// Helpers of the scene tests: a box-shaped renderable that records its draws and answers
/// rays with its box, and cameras placed on nodes.
namespace SceneTest {

using DrawLog = std::shared_ptr<std::vector<std::string>>;

class BoxRenderable : public ZylGraphics::Renderable {
public:
    explicit BoxRenderable(const std::string& id,
                           const ZylEngine::Math::AABB& bounds = ZylEngine::Math::AABB(
                               ZylEngine::Math::Vector3(-1.0f, -1.0f, -1.0f), ZylEngine::Math::Vector3(1.0f, 1.0f, 1.0f)),
                           DrawLog log = nullptr);

    /// Appends the id to the log and remembers the renderer's opacity and model transform.
    void render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera& camera) override;
    const ZylEngine::Math::AABB& getBounds() const override { return bounds; }
    bool isReady() const override { return ready; }
    float getBoundingRadius() const override { return radius; }
    /// The box's entry point; the distance is measured from the ray's origin.
    bool rayIntersect(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hit,
                      ZylEngine::Math::Vector3& normal, float& distance) override;

    ZylEngine::Math::AABB bounds;
    bool ready = true;
    float radius = 0.0f;
    DrawLog log;
    float drawnOpacity = -1.0f;
    ZylEngine::Math::Matrix drawnModel;
    int updates = 0;
    float lastLevelDistance = -1.0f;

    void update(float delta) override { ++updates; }
    void updateLOD(const ZylGraphics::Frustum&, ZylGraphics::Camera&, int levelDistance) override
    {
        lastLevelDistance = float(levelDistance);
    }
};

ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> makeNode(const ZylEngine::Math::Vector3& position = {});

/// A camera on its own node at the position with the node's identity orientation, so that
/// it looks down -Z; the frustum is placed (as `prepare` would) without a renderer.
struct PlacedCamera {
    explicit PlacedCamera(const ZylEngine::Math::Vector3& position, float zFar = 1000.0f);
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> node;
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> camera;
    /// Places the frustum again after the node moved.
    void place();
};

} // namespace SceneTest
