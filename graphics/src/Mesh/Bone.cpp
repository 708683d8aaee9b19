/*
 * Holds one bone of a skeleton as two transforms, a pose and a skin offset, and derives three
 * cached matrices from them. The setters store a value and raise dirty flags; the matrix getters
 * rebuild what is stale, bringing the parent up to date first so that a chain resolves from root
 * to leaf. Skin changes also travel downwards through the skeleton, which is asked to flag the
 * child bones.
 */
#include "ZylGraphics/Mesh/Bone.h"

#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Mesh/Skeleton.h"

namespace ZylGraphics {

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;

Bone::Bone(Skeleton* skeleton, Bone* parent, int id, const std::string& name, const Vector3& position,
           const Quaternion& orientation, const Vector3& scale, float length)
    : mName(name), mParent(parent), mID(id), mLength(length)
{
    mSkeleton.set(skeleton);
    mPoseTransform.set(position, scale, orientation);
    // Reads the parent's pose matrix straight away, so a parent has to be constructed before its
    // children.
    updatePoseMatrix();
    mSkinMatrixDirty = true;
    mMatrixDirty = true;
}

Bone::~Bone() = default;

void Bone::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("Position", "vector3", "Position", "Attributes");
    entries.emplace_back("Orientation", "quaternion", "Orientation", "Attributes");
    entries.emplace_back("Scale", "vector3", "Scale", "Attributes");
}

// Goes through the skin setters, so an edit also flags the child bones. An unknown name is
// ignored.
void Bone::setValue(const std::string& name, const ZylEngine::Tools::Variant& value)
{
    if (name == "Position")
        setSkinPosition(value.getAsVector3());
    else if (name == "Orientation")
        setSkinRotation(value.getAsQuaternion());
    else if (name == "Scale")
        setSkinScale(value.getVector3());
}

ZylEngine::Tools::Variant Bone::getValue(const std::string& name) const
{
    if (name == "Position")
        return ZylEngine::Tools::Variant(getSkinPosition());
    if (name == "Orientation")
        return ZylEngine::Tools::Variant(getSkinRotation());
    if (name == "Scale")
        return ZylEngine::Tools::Variant(getSkinScale());
    return ZylEngine::Tools::Variant();
}

void Bone::setPosePosition(const Vector3& position)
{
    if (position != mPoseTransform.getPosition()) {
        mPoseTransform.setPosition(position);
        mPoseMatrixDirty = true;
    }
}

void Bone::setPoseRotation(const Quaternion& rotation)
{
    if (rotation != mPoseTransform.getOrientation()) {
        mPoseTransform.setOrientation(rotation);
        mPoseMatrixDirty = true;
    }
}

void Bone::setPoseScale(const Vector3& scale)
{
    if (scale != mPoseTransform.getScale()) {
        mPoseTransform.setScale(scale);
        mPoseMatrixDirty = true;
    }
}

// Child bones multiply this bone's matrices into their own, so they go stale with it. Without a
// skeleton only this bone is flagged.
void Bone::markSkinChanged()
{
    if (Skeleton* skeleton = mSkeleton.get())
        skeleton->flagChildBonesSkinMatrixDirty(mID);
    mSkinMatrixDirty = true;
    mMatrixDirty = true;
}

void Bone::setSkinPosition(const Vector3& position)
{
    if (position != mSkinTransform.getPosition()) {
        mSkinTransform.setPosition(position);
        markSkinChanged();
    }
}

void Bone::setSkinRotation(const Quaternion& rotation)
{
    if (rotation != mSkinTransform.getOrientation()) {
        mSkinTransform.setOrientation(rotation);
        markSkinChanged();
    }
}

void Bone::setSkinScale(const Vector3& scale)
{
    if (scale != mSkinTransform.getScale()) {
        mSkinTransform.setScale(scale);
        markSkinChanged();
    }
}

void Bone::flagSkinMatrixDirty()
{
    mSkinMatrixDirty = true;
    mMatrixDirty = true;
    if (Skeleton* skeleton = mSkeleton.get())
        skeleton->flagChildBonesSkinMatrixDirty(mID);
}

const Matrix& Bone::getPoseMatrix()
{
    if (mPoseMatrixDirty)
        updatePoseMatrix();
    return mPoseMatrix;
}

const Matrix& Bone::getSkinMatrix()
{
    // A pose change reaches the skin matrix through the pose update, which flags it.
    if (mPoseMatrixDirty)
        updatePoseMatrix();
    // Must come after the pose check, because updatePoseMatrix raises this flag.
    if (mSkinMatrixDirty)
        updateSkinMatrix();
    return mSkinMatrix;
}

const Matrix& Bone::getMatrix()
{
    if (mPoseMatrixDirty)
        updatePoseMatrix();
    if (mMatrixDirty)
        updateMatrix();
    return mMatrix;
}

void Bone::updatePoseMatrix()
{
    mPoseMatrix = mPoseTransform.getMatrix();
    if (mParent) {
        if (mParent->mPoseMatrixDirty)
            mParent->updatePoseMatrix();
        mPoseMatrix = mPoseMatrix * mParent->mPoseMatrix;
    }
    // The inverse is taken after the parent has been multiplied in, so it undoes the whole chain.
    mInversePoseMatrix = mPoseMatrix;
    mInversePoseMatrix.invert();
    mPoseMatrixDirty = false;
    mSkinMatrixDirty = true;
    mMatrixDirty = true;
}

void Bone::updateSkinMatrix()
{
    if (mPoseMatrixDirty)
        updatePoseMatrix();
    // Leaves the pose, applies the skin transform, then returns to the pose. With translations
    // only, a bone posed at x = 5 and skinned by 2 gives -5 + 2 + 5 = 2, and an identity skin
    // transform cancels out to no movement.
    mSkinMatrix = mInversePoseMatrix * mSkinTransform.getMatrix() * mPoseMatrix;
    if (mParent) {
        // Called for its refresh alone; the member is read on the next line.
        mParent->getSkinMatrix();
        mSkinMatrix = mSkinMatrix * mParent->mSkinMatrix;
    }
    mSkinMatrixDirty = false;
}

void Bone::updateMatrix()
{
    // No inverse pose here, so this is the bone's own placement rather than a change relative to
    // the pose.
    mMatrix = mSkinTransform.getMatrix() * mPoseTransform.getMatrix();
    if (mParent) {
        mParent->getMatrix();
        mMatrix = mMatrix * mParent->mMatrix;
    }
    mMatrixDirty = false;
}

} // namespace ZylGraphics
