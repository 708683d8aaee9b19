#pragma once

#include <list>
#include <map>
#include <string>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace Serkala {

/// A plain slot record: where a slot lies, its box and two lists of names.
class InventorySlot : public ZylEngine::Base::RefCounted {
public:
    ZylEngine::Math::Vector3 mPosition;
    ZylEngine::Math::AABB mBounds;
    std::list<std::string> mFirst;
    std::list<std::string> mSecond;
};

/// A group of slots with contents by slot index.
class InventoryGroup : public ZylEngine::Base::Object {
public:
    using Contents = std::map<int, std::string>;
    using Slots = std::map<int, ZylEngine::Tools::RefPointer<InventorySlot>>;

    virtual void attachRenderablesToSceneNode(ZylGraphics::SceneNode& node) = 0;
    virtual const Contents& getContents() const = 0;
    virtual void getSlots(Slots& out) const = 0;
    /// The next slot free for the type, or −1.
    virtual int getNextEmptySlot(const std::string& type) const = 0;
    virtual void clearContents() = 0;
};

/// A crate: contents without slots or renderables.
class CrateInventoryGroup : public InventoryGroup {
public:
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new CrateInventoryGroup(); }
    static std::string getClassNameStatic() { return "CrateInventoryGroup"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    void getValueList(std::vector<ObjectValueEntry>&) const override {}
    void setValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant getValue(const std::string&) const override { return {}; }

    void attachRenderablesToSceneNode(ZylGraphics::SceneNode&) override {}
    const Contents& getContents() const override { return mContents; }
    void getSlots(Slots&) const override {}
    int getNextEmptySlot(const std::string&) const override { return -1; }
    void clearContents() override { mContents.clear(); }

private:
    Contents mContents;
};

} // namespace Serkala
