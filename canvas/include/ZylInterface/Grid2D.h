#pragma once

#include "ZylInterface/Element.h"

namespace ZylInterface {

/// A fixed reference grid centred on the origin: a line every 30 units out to 1440 both ways,
/// brighter every 4 and 16 lines and brightest through the origin, stroked with the element's
/// line style. No handles, values or document keys of its own.
class Grid2D : public Element {
public:
    static constexpr int HalfLineCount = 48;
    static constexpr float Spacing = 30.0f;

    Grid2D() = default;
    Grid2D(const Grid2D& other) = default;
    Grid2D& operator=(const Grid2D& other) = default;
    ~Grid2D() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.Grid2D"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    /// The alpha of line i (0 through the origin).
    static float getLineAlpha(int i);

    ElementHandles* getElementHandles() override { return nullptr; }
    std::string selectHandleAtPoint(const ZylEngine::Math::Vector2&, int) override { return std::string(); }

protected:
    void onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                 const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                 CanvasResourceProvider* provider) override;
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
    bool onClearHandles() override { return true; }
    void onGetValueList(std::vector<ObjectValueEntry>&) const override {}
    void onSetValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant onGetValue(const std::string&) const override { return {}; }
    void onWriteToValueMap(ZylEngine::Tools::ValueMap&) const override {}
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap&) override {}
};

} // namespace ZylInterface
