/*
 * Holds a scene's id and a weak pointer to the service it belongs to. The service is given the
 * address of that pointer, so changes go through setService, which keeps the registration in step.
 */
#include "Serkala/ClientSimulationScene.h"

#include "Serkala/ClientSimulationService.h"

namespace Serkala {

ClientSimulationScene::ClientSimulationScene() = default;

ClientSimulationScene::ClientSimulationScene(const ClientSimulationScene& other)
    : ZylEngine::Base::RefCounted(), mSceneID(other.mSceneID)
{
    // Copying the bare pointer would leave this object's own member unregistered.
    setService(other.mClientSimulationService);
}

ClientSimulationScene& ClientSimulationScene::operator=(const ClientSimulationScene& other)
{
    if (this != &other) {
        setService(other.mClientSimulationService);
        mSceneID = other.mSceneID;
    }
    return *this;
}

// Unregisters, as the member's address ends with the scene.
ClientSimulationScene::~ClientSimulationScene() { setService(nullptr); }

void ClientSimulationScene::notifyClientSimulationService(ClientSimulationService* service, const std::string& sceneID)
{
    setService(service);
    mSceneID = sceneID;
}

void ClientSimulationScene::setService(ClientSimulationService* service)
{
    if (mClientSimulationService == service)
        return;
    // Done first, while the member still names the old service.
    if (mClientSimulationService)
        mClientSimulationService->removeWeakReference(reinterpret_cast<void**>(&mClientSimulationService));
    mClientSimulationService = service;
    if (mClientSimulationService)
        mClientSimulationService->addWeakReference(reinterpret_cast<void**>(&mClientSimulationService));
}

} // namespace Serkala
