#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylGraphics {
class SceneNode;
}

namespace Serkala {

class SimulationPosition;

/// A client scene that holds simulation objects. The client simulation supplies the bodies.
class ClientSimulationScene : public ZylEngine::Base::RefCounted {
public:
    ~ClientSimulationScene() override = default;

    virtual void setSceneNodePosition(const std::string& instanceID, ZylGraphics::SceneNode* node,
                                      const SimulationPosition& position) = 0;
    virtual void translateSimulationPosition(const std::string& instanceID, SimulationPosition& position,
                                             const ZylEngine::Math::Vector3& offset) = 0;
    /// Casts the ray into the scene; first hit unless nearest is set.
    virtual bool intersects(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hit,
                            ZylEngine::Math::Vector3& normal, bool nearest) = 0;
};

} // namespace Serkala
