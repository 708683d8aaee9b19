#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylGraphics {

class Skeleton;

/// One joint of a skeleton. The pose transform is the bind pose relative to the parent; the
/// skin transform is the animated offset from it, driven by code or by keyframe animations
/// through the reflected values "Position", "Orientation" and "Scale". Matrices (row-vector
/// convention) are recomputed lazily behind three dirty flags.
class Bone : public ZylEngine::Base::Object {
public:
    Bone(Skeleton* skeleton, Bone* parent, int id, const std::string& name,
         const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Quaternion& orientation,
         const ZylEngine::Math::Vector3& scale, float length);
    Bone(const Bone&) = delete;
    Bone& operator=(const Bone&) = delete;
    ~Bone() override;

    std::string getClassName() const override { return "Bone"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    int getID() const { return mID; }
    Bone* getParent() const { return mParent; }
    const std::string& getName() const { return mName; }
    void setName(const std::string& name) { mName = name; }
    Skeleton* getSkeleton() const { return mSkeleton.get(); }

    void setPosePosition(const ZylEngine::Math::Vector3& position);
    void setPoseRotation(const ZylEngine::Math::Quaternion& rotation);
    void setPoseScale(const ZylEngine::Math::Vector3& scale);
    const ZylEngine::Math::Vector3& getPosePosition() const { return mPoseTransform.getPosition(); }
    const ZylEngine::Math::Quaternion& getPoseRotation() const { return mPoseTransform.getOrientation(); }
    const ZylEngine::Math::Vector3& getPoseScale() const { return mPoseTransform.getScale(); }

    void setSkinPosition(const ZylEngine::Math::Vector3& position);
    void setSkinRotation(const ZylEngine::Math::Quaternion& rotation);
    void setSkinScale(const ZylEngine::Math::Vector3& scale);
    const ZylEngine::Math::Vector3& getSkinPosition() const { return mSkinTransform.getPosition(); }
    const ZylEngine::Math::Quaternion& getSkinRotation() const { return mSkinTransform.getOrientation(); }
    const ZylEngine::Math::Vector3& getSkinScale() const { return mSkinTransform.getScale(); }

    /// Marks this bone's skin matrix and matrix dirty, then those of its descendants.
    void flagSkinMatrixDirty();

    void setLength(float length) { mLength = length; }
    float getLength() const { return mLength; }
    void setSelected(bool selected) { mSelected = selected; }
    bool getSelected() const { return mSelected; }

    /// Bind pose in model space.
    const ZylEngine::Math::Matrix& getPoseMatrix();
    /// Moves model-space vertices from the bind pose to the animated pose.
    const ZylEngine::Math::Matrix& getSkinMatrix();
    /// Animated bone matrix in model space.
    const ZylEngine::Math::Matrix& getMatrix();

    bool isPoseMatrixDirty() const { return mPoseMatrixDirty; }
    bool isSkinMatrixDirty() const { return mSkinMatrixDirty; }
    bool isMatrixDirty() const { return mMatrixDirty; }

private:
    friend class Skeleton;

    void updatePoseMatrix();
    void updateSkinMatrix();
    void updateMatrix();
    void markSkinChanged();

    ZylEngine::Tools::WeakPointer<Skeleton> mSkeleton;
    std::string mName;
    Bone* mParent;
    int mID;
    ZylEngine::Math::Transform mPoseTransform;
    ZylEngine::Math::Transform mSkinTransform;
    float mLength;
    bool mSelected = false;
    bool mSkinMatrixDirty = true;
    bool mPoseMatrixDirty = true;
    bool mMatrixDirty = true;
    ZylEngine::Math::Matrix mPoseMatrix{true};
    ZylEngine::Math::Matrix mInversePoseMatrix{true};
    ZylEngine::Math::Matrix mSkinMatrix{true};
    ZylEngine::Math::Matrix mMatrix{true};
};

} // namespace ZylGraphics
