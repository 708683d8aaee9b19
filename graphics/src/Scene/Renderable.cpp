/*
 * Holds what drawable things share: visibility, render flags, light sorting and the link to an
 * owner node. Placement, material and opacity are not stored copies but are asked of the owner on
 * each call, so changes to the node show at once. Every such query has a fallback for a renderable
 * without an owner.
 */
#include "ZylGraphics/Scene/Renderable.h"

#include <algorithm>

#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Scene/SceneNode.h"

using namespace ZylEngine::Math;

namespace ZylGraphics {

Renderable::Renderable(const std::string& id) : mID(id) {}

// The reference count starts fresh, and the owner is not copied: the copy belongs to no node until
// it is attached to one.
Renderable::Renderable(const Renderable& other)
    : ZylEngine::Base::RefCounted(), mVisible(other.mVisible), mRenderFlags(other.mRenderFlags),
      mLightSortMode(other.mLightSortMode), mMatrix(other.mMatrix),
      mMaterialOverridePriority(other.mMaterialOverridePriority), mID(other.mID)
{
}

// As in the copy constructor the owner is left out, so the target of the assignment stays with its
// present node.
Renderable& Renderable::operator=(const Renderable& other)
{
    mVisible = other.mVisible;
    mRenderFlags = other.mRenderFlags;
    mLightSortMode = other.mLightSortMode;
    mMatrix = other.mMatrix;
    mMaterialOverridePriority = other.mMaterialOverridePriority;
    mID = other.mID;
    return *this;
}

Renderable::~Renderable() = default;

void Renderable::setRenderFlags(const std::vector<std::string>& flags) { mRenderFlags = flags; }

const std::vector<std::string>& Renderable::getRenderFlags() const { return mRenderFlags; }

void Renderable::addRenderFlag(const std::string& flag)
{
    // Keeps a flag from being listed twice; setRenderFlags() takes its list as given.
    if (!hasRenderFlag(flag))
        mRenderFlags.push_back(flag);
}

void Renderable::removeRenderFlag(const std::string& flag)
{
    ZylEngine::Tools::RemoveStringFromList(flag, mRenderFlags, true);
}

bool Renderable::hasRenderFlag(const std::string& flag) const
{
    return std::find(mRenderFlags.begin(), mRenderFlags.end(), flag) != mRenderFlags.end();
}

void Renderable::setMaterialOverridePriority(MaterialOvreridePriority priority, bool propagate)
{
    mMaterialOverridePriority = priority;
    // The value goes beyond this renderable only on request, and then to the owner node.
    if (propagate && mOwner.isValid())
        mOwner->setMaterialOverridePriority(priority, true);
}

MaterialOvreridePriority Renderable::getMaterialOverridePriority() { return mMaterialOverridePriority; }

void Renderable::setOwner(SceneNode* owner) { mOwner.set(owner); }

SceneNode* Renderable::getOwner() const { return mOwner.get(); }

void Renderable::detachFromOwner()
{
    if (SceneNode* owner = mOwner.get()) {
        // The node's list may hold the last reference.
        ZylEngine::Tools::RefPointer<Renderable> keep(this);
        owner->removeRenderable(this);
        mOwner.reset();
        return;
    }
    mOwner.reset();
}

const Matrix& Renderable::getWorldMatrix() const
{
    // Without an owner the renderable's own matrix counts here, whereas getRenderMatrix() falls
    // back to the identity.
    return mOwner.isValid() ? mOwner->getWorldMatrix() : mMatrix;
}

void Renderable::getRenderMatrix(const Camera& camera, Matrix& out) const
{
    if (mOwner.isValid())
        mOwner->getRenderMatrix(camera, out);
    else
        out.ident();
}

void Renderable::getWorldBounds(AABB& out) const
{
    // The bounds are copied first because transform() changes the box in place; without an owner
    // they stay in local space.
    out = getBounds();
    if (mOwner.isValid())
        out.transform(mOwner->getWorldMatrix());
}

// Uses the same matrix as getRenderMatrix(), so the box shares a space with light positions, which
// RenderBatch::sortLights() relies on.
void Renderable::getRenderBounds(const Camera& camera, AABB& out) const
{
    out = getBounds();
    if (mOwner.isValid()) {
        Matrix m;
        mOwner->getRenderMatrix(camera, m);
        out.transform(m);
    }
}

Material* Renderable::getRenderMaterial() const
{
    return mOwner.isValid() ? mOwner->getRenderMaterial() : nullptr;
}

float Renderable::getRenderOpacity() const
{
    return mOwner.isValid() ? mOwner->getRenderOpacity() : 1.0f;
}

} // namespace ZylGraphics
