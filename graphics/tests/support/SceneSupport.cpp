/*
 * Scene tests draw and ray-test a box that keeps what the renderer held at its last draw, and view
 * it through a camera whose frustum is set without a renderer.
 */
#include "SceneSupport.h"

#include "ZylGraphics/Render/PerspectiveProjection.h"
#include "ZylGraphics/Render/Renderer.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;

namespace SceneTest {

BoxRenderable::BoxRenderable(const std::string& id, const AABB& bounds, DrawLog log)
    : Renderable(id), bounds(bounds), log(std::move(log))
{
    addRenderFlag("geometry");
}

void BoxRenderable::render(Renderer& renderer, Camera&)
{
    // The log is null by default; opacity and transform are recorded either way.
    if (log)
        log->push_back(getID());
    drawnOpacity = renderer.getOpacity();
    drawnModel = renderer.getTransform(TransformModel);
}

bool BoxRenderable::rayIntersect(const Ray& ray, Vector3& hit, Vector3& normal, float& distance)
{
    // A miss leaves distance unchanged, and normal is never written.
    if (!bounds.intersects(ray, hit))
        return false;
    // From (0,0,5) down -Z, the default box is entered at z=1, giving 4.
    distance = ray.origin.distance(hit);
    return true;
}

ZylEngine::Tools::RefPointer<SceneNode> makeNode(const Vector3& position)
{
    ZylEngine::Tools::RefPointer<SceneNode> node(new SceneNode());
    node->setPosition(position);
    return node;
}

PlacedCamera::PlacedCamera(const Vector3& position, float zFar)
    : node(makeNode(position)), camera(new Camera(new PerspectiveProjection(1.0f, zFar, 1.0f, 0.78539812f)))
{
    // Attach first, because place() reads a view matrix that depends on the node.
    node->addRenderable(camera.get());
    place();
}

void PlacedCamera::place()
{
    Matrix m;
    camera->getViewMatrix(m);
    camera->getFrustum().setMatrix(m);
}

} // namespace SceneTest
