#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Math/Spline2.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylTrees/TreeMeshBuffer.h"

namespace ZylTrees {

class TreeBranchDefClutter;

/// One ring of a generated branch.
class BranchFrame {
public:
    float radius = 0.0f;
    ZylEngine::Math::Matrix transform{true};
};

/// One generated branch, handed to its children, fronds, leaves and clutter.
class ConstructedBranch {
public:
    float length = 0.0f;
    std::vector<BranchFrame> frames;
    ZylGraphics::Material* material = nullptr;
    std::vector<ZylEngine::Math::Triangle> triangles;
};

/// Lowest values the generation works with (stored values stay as set).
constexpr int MinRadialResolution = 3;
constexpr int MinLengthResolution = 1;
constexpr int MinFlarePoints = 1;
/// Rejection searches give up after this many tries.
constexpr int RejectionTries = 10000;

/// A flat strip along a branch.
class TreeBranchDefFrond {
public:
    TreeBranchDefFrond();

    void buildGeometry(TreeMeshBuffer& buffer, ConstructedBranch& branch, float scale,
                       ZylEngine::Math::AABB& bounds);

    bool enabled = false;
    bool horizontal = false;
    float width = 10.0f;
    ZylEngine::Math::Spline2 width_by_self;
    float shape = 0.0f;
    ZylEngine::Math::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> material;
    bool geometryFlag1 = false;
    bool geometryFlag2 = false;
};

/// Leaf quads scattered around the branches of a definition.
class TreeBranchDefLeaves {
public:
    TreeBranchDefLeaves();

    void addLeafSpawnPoints(TreeMeshBuffer& buffer, ConstructedBranch& branch,
                            ZylEngine::Math::RandomGenerator& random);

    bool enabled = false;
    int density = 40;
    float branch_offset = 10.0f;
    float spacing = 0.8f;
    float quadrant_frequency[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float quadrant_size[4] = {5.0f, 5.0f, 5.0f, 5.0f};
    ZylEngine::Math::Color quadrant_color[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> material;
    ZylEngine::Math::Spline2 density_by_self;
};

/// One level of a procedural tree.
class TreeBranchDef : public ZylEngine::Base::Object {
public:
    explicit TreeBranchDef(const std::string& name = std::string());
    TreeBranchDef(const TreeBranchDef& other);
    TreeBranchDef& operator=(const TreeBranchDef& other);
    ~TreeBranchDef() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);

    std::string getClassName() const override { return "TreeBranchDef"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    /// Removes target from the definitions below this one; the definition that held it, or null.
    TreeBranchDef* deleteTreeBranch(TreeBranchDef* target);

    /// Grows this level's branches on the parent branch (and recursively their children).
    /// Levels of detail other than 0 and 1 are refused.
    void buildGeometry(TreeMeshBuffer& buffer, ConstructedBranch& parent, float scale, int lod,
                       ZylEngine::Math::AABB& bounds, ZylEngine::Math::RandomGenerator& random);

    std::string name;
    std::vector<ZylEngine::Tools::RefPointer<TreeBranchDef>> children;
    int count = 1;
    int count_variation = 0;
    ZylEngine::Math::Spline2 frequency_on_parent;
    ZylEngine::Math::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> material;
    bool inherit_material = true;
    int u_repeats = 2;
    int v_repeats = 5;
    bool geometryFlag1 = false;
    bool geometryFlag2 = true;
    float length = 75.0f;
    float length_variation = 0.0f;
    ZylEngine::Math::Spline2 length_by_parent;
    float thickness = 1.0f;
    float thickness_variation = 0.0f;
    ZylEngine::Math::Spline2 thickness_by_self;
    ZylEngine::Math::Spline2 thickness_by_parent;
    bool enable_radial_flare = false;
    int radial_flare_points = 3;
    ZylEngine::Math::Spline2 radial_flare_by_position;
    int length_resolution = 8;
    int radial_resolution = 5;
    float center_offset = 0.0f;
    float center_offset_variation = 0.0f;
    ZylEngine::Math::Spline2 pitch_by_parent;
    ZylEngine::Math::Spline2 pitch_by_self;
    ZylEngine::Math::Spline2 pitch_variation_by_self;
    ZylEngine::Math::Spline2 yaw_by_self;
    ZylEngine::Math::Spline2 yaw_variation_by_self;
    ZylEngine::Math::Spline2 roll_by_self;
    ZylEngine::Math::Spline2 roll_variation_by_self;
    ZylEngine::Math::Spline2 gravity_by_self;
    TreeBranchDefFrond fronds[2];
    TreeBranchDefLeaves leaves;
    std::vector<ZylEngine::Tools::RefPointer<TreeBranchDefClutter>> clutter;
    bool baseExtension = false;
};

/// Sets the control points of a curve from (x, y) pairs.
void setSplinePoints(ZylEngine::Math::Spline2& spline, std::initializer_list<ZylEngine::Math::Vector2> points);
/// A material given the shader.
ZylGraphics::Material* newMaterialWithShader(const std::string& shader);
/// The material of a "material" value; anything but a material is refused with an exception.
ZylGraphics::Material* materialFromValue(const ZylEngine::Tools::Variant& value);
/// The control points of a spline value (a list of Vector2 values).
std::vector<ZylEngine::Math::Vector2> splinePointsFromValue(const ZylEngine::Tools::Variant& value);
ZylEngine::Tools::Variant splineToValue(const ZylEngine::Math::Spline2& spline);

} // namespace ZylTrees
