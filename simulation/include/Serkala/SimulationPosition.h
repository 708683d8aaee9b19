/*
 * Keeps an object's placement as four fields, reachable through typed accessors or, by value name,
 * through the generic object interface. The getters that return one of these fields whole hand out
 * const references, so a kept reference shows later changes and must not outlive the object. The
 * digest embeds one placement beside its tags and checksum.
 */
#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylGraphics {
class SceneNode;
}

namespace Serkala {

/// Where an object is: scene id, position (local to its page in paged scenes), orientation and
/// the scene's custom values ("lod", "page-x", "page-z", "room-id").
class SimulationPosition : public ZylEngine::Base::Object {
public:
    SimulationPosition();
    // With copying declared by hand, no implicit moves exist, so a move copies; check both copy
    // definitions when adding a field.
    SimulationPosition(const SimulationPosition& other);
    SimulationPosition& operator=(const SimulationPosition& other);
    ~SimulationPosition() override;

    // A void pointer carries no type, so the caller must cast back to exactly the pointer type it
    // was converted from.
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    static std::string getClassNameStatic() { return "SimulationPosition"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    const std::string& getSceneID() const { return mSceneID; }
    void setSceneID(const std::string& id) { mSceneID = id; }
    const ZylEngine::Math::Vector3& getPosition() const { return mPosition; }
    void setPosition(const ZylEngine::Math::Vector3& position) { mPosition = position; }
    const ZylEngine::Math::Quaternion& getOrientation() const { return mOrientation; }
    void setOrientation(const ZylEngine::Math::Quaternion& orientation) { mOrientation = orientation; }
    const ZylEngine::Tools::ValueMap& getCustomValues() const { return mCustomValues; }
    // Replaces the whole map: a "lod" or "room-id" entry absent from the new values is gone
    // afterwards.
    void setCustomValues(const ZylEngine::Tools::ValueMap& values) { mCustomValues = values; }

    int getLOD() const;
    int getPageX() const;
    int getPageZ() const;
    void setLOD(int lod);
    void setPageX(int x);
    void setPageZ(int z);
    std::string getRoomID() const;
    void setRoomID(const std::string& id);

    // Coordinates stay double because a float near 100000 moves in steps of 1/128.
    void setPagedPositionDouble(float pageSize, int base, int lod, double x, double y, double z);
    // Here base is a float, unlike the setter's int; whole numbers convert exactly up to 16777216.
    void getPagedPositionDouble(float pageSize, float base, double& x, double& y, double& z) const;

    void applyToSceneNode(ZylGraphics::SceneNode* node) const;
    /// Moving a position is the client scene's work; this always throws "Not Implemented".
    void translateClient(const ZylEngine::Math::Vector3& offset);

private:
    std::string mSceneID;
    ZylEngine::Math::Vector3 mPosition;
    ZylEngine::Math::Quaternion mOrientation;
    ZylEngine::Tools::ValueMap mCustomValues;
};

/// What the server tells clients about an object of a page: its position, tags and checksum.
class SimulationObjectInstanceDigest : public ZylEngine::Base::RefCounted {
public:
    SimulationObjectInstanceDigest() = default;
    SimulationObjectInstanceDigest(const SimulationObjectInstanceDigest& other);
    SimulationObjectInstanceDigest& operator=(const SimulationObjectInstanceDigest& other);
    ~SimulationObjectInstanceDigest() override = default;

    // Held by value, so pointers to it die with the digest.
    SimulationPosition mPosition;
    std::vector<std::string> mTags;
    std::string mChecksum;
};

} // namespace Serkala
