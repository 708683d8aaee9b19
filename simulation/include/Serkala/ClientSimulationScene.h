#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylGraphics {
class Scene;
class SceneNode;
}

namespace ZylPhysics {
class PhysicsScene;
}

namespace Serkala {

class CameraManager;
class ClientSimulationService;
class SimulationObjectInstance;
class SimulationPosition;

/// A client scene that holds simulation objects. The client simulation service creates it by
/// class name, tells it its service and id, and reaches it only through this interface.
/// Operations other than the three placement ones have neutral bodies (no graphics scene, no
/// camera manager, always ready) so that small scenes only override what they offer.
class ClientSimulationScene : public ZylEngine::Base::RefCounted {
public:
    ClientSimulationScene();
    /// The copy registers its own weak reference to the service.
    ClientSimulationScene(const ClientSimulationScene& other);
    ClientSimulationScene& operator=(const ClientSimulationScene& other);
    ~ClientSimulationScene() override;

    /// Stores a weak reference to the service and the scene id.
    virtual void notifyClientSimulationService(ClientSimulationService* service, const std::string& sceneID);
    virtual void notifyControlledCharacter(SimulationObjectInstance* instance) {}
    virtual void onControlledObjectMoved(SimulationObjectInstance* instance) {}
    virtual bool isReady() const { return true; }
    virtual ZylGraphics::Scene* getGraphicsScene() const { return nullptr; }
    virtual ZylPhysics::PhysicsScene* getPhysicsScene() const { return nullptr; }
    virtual CameraManager* getCameraManager() const { return nullptr; }
    virtual void setSceneNodePosition(const std::string& instanceID, ZylGraphics::SceneNode* node,
                                      const SimulationPosition& position) = 0;
    virtual void translateSimulationPosition(const std::string& instanceID, SimulationPosition& position,
                                             const ZylEngine::Math::Vector3& offset) = 0;
    virtual void onUpdate(float delta, SimulationObjectInstance* controlledObject) {}
    /// Casts the ray into the scene; first hit unless nearest is set.
    virtual bool intersects(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hit,
                            ZylEngine::Math::Vector3& normal, bool nearest) = 0;
    virtual void notifySimulationObjectInstance(SimulationObjectInstance* instance) {}

    /// The holding service, null once it is gone.
    ClientSimulationService* getClientSimulationService() const { return mClientSimulationService; }
    const std::string& getSceneID() const { return mSceneID; }

private:
    void setService(ClientSimulationService* service);

    ClientSimulationService* mClientSimulationService = nullptr;
    std::string mSceneID;
};

} // namespace Serkala
