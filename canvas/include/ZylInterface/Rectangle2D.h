#pragma once

#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylInterface/Element.h"

namespace ZylInterface {

/// An axis-aligned rectangle: outlined as one closed stroke through its corners and filled by
/// two triangles whose texture coordinates span the texture once (u 0 at the left edge to 1 at
/// the right, v 1 at the top edge to 0 at the bottom). It has no editing handles.
class Rectangle2D : public Element {
public:
    Rectangle2D() = default;
    Rectangle2D(const Rectangle2D& other) = default;
    Rectangle2D& operator=(const Rectangle2D& other) = default;
    ~Rectangle2D() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.Rectangle2D"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    void setRectangle(const ZylEngine::Math::Rectangle& rectangle);
    const ZylEngine::Math::Rectangle& getRectangle() const { return mRectangle; }
    void setTexture(ZylGraphics::Texture* texture) { mTexture = texture; }
    ZylGraphics::Texture* getTexture() const { return mTexture.get(); }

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
    ZylEngine::Math::Color onGetHandleColor(const std::string&) override { return ZylEngine::Math::Color(); }
    void onSetHandleMode(const std::string&, Point2D::PointHandleMode, bool) override {}
    Point2D::PointHandleMode onGetHandleMode(const std::string&) override { return Point2D::EndPoint; }
    bool onGetPointHasMirroredHandles(const std::string&, std::string&, std::string&) override { return false; }
    bool onDeleteHandle(const std::string&) override { return false; }
    bool onClearHandles() override { return true; }
    void onGetValueList(std::vector<ObjectValueEntry>&) const override {}
    void onSetValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant onGetValue(const std::string&) const override { return ZylEngine::Tools::Variant(); }
    /// "texture" (the texture's resource ID, "" without one) and "rectangle".
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    ZylEngine::Math::Rectangle mRectangle;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mTexture;
};

} // namespace ZylInterface
