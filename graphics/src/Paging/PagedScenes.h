#pragma once

// What the two paged scenes and their nodes do alike, whatever the axes they page along.

#include <string>
#include <vector>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Renderable.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylGraphics::Paging {

inline const char* const FrameMessage = "Application.OnFrame";

inline ZylEngine::Services::MessageService* findMessages()
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return nullptr;
    return dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService"));
}

/// Puts a listener calling the scene's frame handler on the frame messages, when there is a
/// message service; the listener is left alone otherwise.
template <class PagedScene>
void listenToFrames(PagedScene* scene, void (PagedScene::*onFrame)(const std::string&, const ZylEngine::Tools::ValueMap&),
                    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2>& listener)
{
    ZylEngine::Services::MessageService* messages = findMessages();
    if (!messages)
        return;
    listener = new ZylEngine::Base::MemberFunctionMessageListener<PagedScene>(scene, onFrame);
    messages->addListener(FrameMessage, listener.get());
}

inline void stopListening(const ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2>& listener)
{
    if (!listener)
        return;
    if (ZylEngine::Services::MessageService* messages = findMessages())
        messages->removeListener(FrameMessage, listener.get());
}

/// The root of a node's tree, when it is a paged node of this kind.
template <class Node>
const Node* topmost(const SceneNode* node)
{
    const SceneNode* top = node;
    while (const SceneNode* parent = top->getParentSceneNode())
        top = parent;
    return dynamic_cast<const Node*>(top);
}

/// The scene a node is in; a node in none cannot say where it is, which `who` reports.
template <class PagedScene>
PagedScene& attachedScene(PagedScene* scene, const char* who)
{
    if (!scene)
        throw ZylEngine::Exception(std::string("*** ERROR: ") + who + " called on unattatched SceneNode.");
    return *scene;
}

/// A node's world bounds and matrix, moved by offset() (its offset from the camera's page)
/// when the camera has an owner.
template <class Offset>
void renderBounds(const SceneNode& node, const Camera& camera, Offset offset, ZylEngine::Math::AABB& out)
{
    out = node.getWorldBounds();
    if (camera.getOwner())
        out.move(offset());
}

template <class Offset>
void renderMatrix(const SceneNode& node, const Camera& camera, Offset offset, ZylEngine::Math::Matrix& out)
{
    out = node.getWorldMatrix();
    if (camera.getOwner())
        out.translate(offset());
}

/// Calls visit(node) for each camera of the scene that is on a paged node of this kind.
template <class Node, class Visit>
void forEachCameraNode(const Scene& scene, Visit visit)
{
    std::vector<Renderable*> cameras;
    scene.searchRenderables(cameras, {"camera"}, {}, {});
    for (Renderable* camera : cameras)
        if (auto* node = dynamic_cast<Node*>(camera->getOwner()))
            visit(*node);
}

/// Whether a camera on a paged node of this kind moved to another page since the last
/// frame; every such camera's mark is cleared.
template <class Node>
bool camerasChangedPage(const Scene& scene)
{
    bool changed = false;
    forEachCameraNode<Node>(scene, [&](Node& node) {
        if (node.getPageChanged())
            changed = true;
        node.clearPageChanged();
    });
    return changed;
}

/// Drops the paged nodes of this kind for which onPage(node) holds.
template <class Node, class Nodes, class OnPage>
void eraseNodes(Nodes& nodes, OnPage onPage)
{
    for (auto it = nodes.begin(); it != nodes.end();) {
        auto* node = dynamic_cast<Node*>(it->get());
        if (node && onPage(*node))
            it = nodes.erase(it);
        else
            ++it;
    }
}

template <class Callbacks, class Callback>
void eraseCallback(Callbacks& callbacks, Callback* callback)
{
    for (auto it = callbacks.begin(); it != callbacks.end();)
        it = (it->get() == callback) ? callbacks.erase(it) : it + 1;
}

} // namespace ZylGraphics::Paging
