#pragma once

#include "ZylEngine/Math/Vector4.h"
#include "ZylInterface/BandLineStyleRenderer.h"

namespace ZylInterface {

/// A solid band of even edges: a quad between every two consecutive points, as wide as the
/// points' sizes make it, in the points' colours or one override colour. No caps.
class PenLineStyleRenderer : public BandLineStyleRenderer {
public:
    PenLineStyleRenderer() = default;
    PenLineStyleRenderer(const PenLineStyleRenderer& other) = default;
    PenLineStyleRenderer& operator=(const PenLineStyleRenderer& other) = default;
    ~PenLineStyleRenderer() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.PenLineStyleRenderer"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getTitle() const override { return "Pen"; }

    /// Fills the operation with independent straight lines (x1, y1, x2, y2) given in the unit
    /// square (origin top left, y down), mapped onto 1024 canvas units centred on the origin
    /// (y up), each the size offset wide on either side and in the override colour.
    void buildLineSetRenderOperation(const std::vector<ZylEngine::Math::Vector4>& lines,
                                     RenderOperation& operation) const;

protected:
    void onGetValueList(std::vector<ObjectValueEntry>&) const override {}
    void onSetValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant onGetValue(const std::string&) const override { return {}; }
    void onBuildRenderOperations(const std::vector<Point2D>& points, bool closed, bool skipStartCap, bool skipEndCap,
                                 RenderOperationList& out, std::vector<ZylEngine::Math::Triangle>* collision,
                                 ZylEngine::Math::Rectangle* bounds) const override;
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;
};

} // namespace ZylInterface
