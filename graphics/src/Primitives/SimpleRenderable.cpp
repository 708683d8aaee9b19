/*
 * Holds what one mesh needs to be drawn: a vertex declaration, vertex and index buffers, a
 * material, bounds and a draw operation. A primitive built on it calls buildLayout first, because
 * getLayoutVertexSize throws without a declaration. It then takes a mesh from startMesh, has
 * PrimitiveGeometry fill it, and stores the result with applyMesh. render binds the held buffers
 * and issues the draw. The write methods forward to PrimitiveGeometry, either into the held
 * buffers or into streams the caller supplies.
 */
#include "ZylGraphics/Primitives/SimpleRenderable.h"

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylGraphics {

SimpleRenderable::SimpleRenderable() : Renderable(std::string())
{
    addRenderFlag("geometry");
}

// RefCounted is default-constructed rather than copied, because references held to the other
// object do not refer to this one. The copy takes the pointers to the declaration, buffers and
// material, not the geometry behind them.
SimpleRenderable::SimpleRenderable(const SimpleRenderable& other)
    : ZylEngine::Base::RefCounted(), Renderable(other), vertexDeclaration(other.vertexDeclaration),
      vertexBuffer(other.vertexBuffer), indexBuffer(other.indexBuffer), material(other.material),
      bounds(other.bounds), renderOp(other.renderOp)
{
}

SimpleRenderable& SimpleRenderable::operator=(const SimpleRenderable& other)
{
    if (this != &other) {
        Renderable::operator=(other);
        vertexDeclaration = other.vertexDeclaration;
        vertexBuffer = other.vertexBuffer;
        indexBuffer = other.indexBuffer;
        material = other.material;
        bounds = other.bounds;
        renderOp = other.renderOp;
    }
    return *this;
}

SimpleRenderable::~SimpleRenderable() = default;

// An invisible renderable returns before it touches any renderer state. Otherwise the buffers are
// bound first, since the draw operation is passed without them.
void SimpleRenderable::render(Renderer& renderer, Camera& camera)
{
    if (!getVisible())
        return;
    renderer.setBufferConfiguration(vertexDeclaration.get(), vertexBuffer.get(), indexBuffer.get(), nullptr);
    renderer.render(renderOp, material.get());
}

// Needs an active renderer and throws without one. The member is overwritten before the null
// check, so after a failed creation the old declaration is gone and getLayoutVertexSize throws
// too.
void SimpleRenderable::buildLayout(PrimitiveLayout layout)
{
    Renderer* renderer = Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("No renderer to create a vertex declaration");
    vertexDeclaration = renderer->createVertexDeclaration();
    if (vertexDeclaration.isNull())
        throw ZylEngine::Exception("The renderer made no vertex declaration");
    PrimitiveGeometry::buildLayout(*vertexDeclaration, layout);
}

int SimpleRenderable::getLayoutVertexSize() const
{
    if (vertexDeclaration.isNull())
        throw ZylEngine::Exception("A simple renderable has no vertex declaration");
    return vertexDeclaration->getVertexSize();
}

// Carries over just the draw operation, so its current settings reach the builder; the held
// buffers and bounds are not passed on.
PrimitiveMesh SimpleRenderable::startMesh() const
{
    PrimitiveMesh mesh;
    mesh.renderOp = renderOp;
    return mesh;
}

void SimpleRenderable::applyMesh(PrimitiveMesh& mesh)
{
    vertexBuffer = mesh.vertexBuffer;
    indexBuffer = mesh.indexBuffer;
    bounds = mesh.bounds;
    renderOp = mesh.renderOp;
    // Comes last, so that an owner that reacts by reading the bounds sees the new ones.
    notifyBoundsChanged();
}

// Installs a new material instead of changing the current one, which copies of this renderable may
// still point to.
void SimpleRenderable::useLineShaderMaterial()
{
    ZylEngine::Tools::RefPointer<Material> lines(new Material());
    lines->setShader(LineShader);
    material = lines;
}

void SimpleRenderable::notifyBoundsChanged()
{
    // A renderable without an owner has nobody to tell, so this does nothing.
    if (SceneNode* owner = getOwner())
        owner->flagBoundsDirty();
}

void SimpleRenderable::requireBuffers() const
{
    if (vertexBuffer.isNull() || indexBuffer.isNull())
        throw ZylEngine::Exception("A simple renderable writes geometry only into buffers it has made");
}

void SimpleRenderable::writePlane(float sizeX, float sizeZ, ZylEngine::Math::Rectangle uvRect,
                                  const ZylEngine::Math::Vector3& position,
                                  const ZylEngine::Math::Quaternion& rotation, int& vertexIndex, bool flip,
                                  const ZylEngine::Math::Color& colour)
{
    // Must come first, because the next call dereferences both buffer pointers.
    requireBuffers();
    PrimitiveGeometry::writePlane(*vertexBuffer, *indexBuffer, bounds, sizeX, sizeZ, uvRect, position, rotation,
                                  vertexIndex, flip, colour);
}

void SimpleRenderable::writeCube(float sizeX, float sizeY, float sizeZ, bool atlas,
                                 const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Quaternion& rotation,
                                 int& vertexIndex, bool flip, const ZylEngine::Math::Color& colour)
{
    requireBuffers();
    PrimitiveGeometry::writeCube(*vertexBuffer, *indexBuffer, bounds, sizeX, sizeY, sizeZ, atlas, position, rotation,
                                 vertexIndex, flip, colour);
}

// The bounds parameter hides the member of the same name, so this overload works purely on the
// caller's streams, counters and bounds and needs no held buffers.
void SimpleRenderable::writePlane(ZylEngine::Base::Stream& vertexStream, ZylEngine::Base::Stream& indexStream,
                                  int& vertexIndex, int& indexCount, ZylEngine::Math::AABB& bounds, float sizeX,
                                  float sizeZ, ZylEngine::Math::Rectangle uvRect,
                                  const ZylEngine::Math::Vector3& position,
                                  const ZylEngine::Math::Quaternion& rotation, bool flip,
                                  const ZylEngine::Math::Color& colour)
{
    PrimitiveGeometry::writePlane(vertexStream, indexStream, vertexIndex, indexCount, bounds, sizeX, sizeZ, uvRect,
                                  position, rotation, flip, colour);
}

void SimpleRenderable::writeCube(ZylEngine::Base::Stream& vertexStream, ZylEngine::Base::Stream& indexStream,
                                 int& vertexIndex, int& indexCount, ZylEngine::Math::AABB& bounds, float sizeX,
                                 float sizeY, float sizeZ, bool atlas, const ZylEngine::Math::Vector3& position,
                                 const ZylEngine::Math::Quaternion& rotation, bool flip,
                                 const ZylEngine::Math::Color& colour)
{
    PrimitiveGeometry::writeCube(vertexStream, indexStream, vertexIndex, indexCount, bounds, sizeX, sizeY, sizeZ,
                                 atlas, position, rotation, flip, colour);
}

} // namespace ZylGraphics
