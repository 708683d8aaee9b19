#pragma once

#include "ZylInterface/Element.h"

namespace ZylInterface {

/// An element without handles of its own to edit, values or document keys: every handle hook
/// does nothing (handle colour (0, 0, 0, 0), mode `EndPoint`), there is no overlay and nothing
/// to hit. The grid, the rectangle, the polygon overlay and the composite shape build on it.
class FixedElement : public Element {
public:
    ElementHandles* getElementHandles() override { return nullptr; }
    std::string selectHandleAtPoint(const ZylEngine::Math::Vector2&, int) override { return std::string(); }

protected:
    void onMove(const ZylEngine::Math::Vector2&) override {}
    void onMoveHandle(const std::string&, const ZylEngine::Math::Vector2&) override {}
    void onScaleHandleSize(const std::string&, float) override {}
    void onAdjustHandleSize(const std::string&, float) override {}
    void onSetHandleSize(const std::string&, float) override {}
    void onSetHandleColor(const std::string&, const ZylEngine::Math::Color&) override {}
    ZylEngine::Math::Color onGetHandleColor(const std::string&) override { return {0, 0, 0, 0}; }
    void onSetHandleMode(const std::string&, Point2D::PointHandleMode, bool) override {}
    Point2D::PointHandleMode onGetHandleMode(const std::string&) override { return Point2D::EndPoint; }
    bool onGetPointHasMirroredHandles(const std::string&, std::string&, std::string&) override { return false; }
    bool onDeleteHandle(const std::string&) override { return false; }
    bool onClearHandles() override { return false; }
    void onGetValueList(std::vector<ObjectValueEntry>&) const override {}
    void onSetValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant onGetValue(const std::string&) const override { return {}; }
    void onWriteToValueMap(ZylEngine::Tools::ValueMap&) const override {}
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap&) override {}
};

} // namespace ZylInterface
