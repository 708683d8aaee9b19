/*
 * Holds the editable definition of a tree's branch layer and turns it into meshes. Values go in
 * and out by string key: resolve maps a key to a field pointer and a kind, and setValue and
 * getValue act on that pair, with the clutter list handled apart. buildGeometry grows the branches
 * of this layer along one finished parent branch, records a chain of frames for each, hands that
 * chain to the fronds, leaves and clutter, and then recurses into the child layers with the new
 * branch as parent. Curves must be tessellated before they are sampled. One random generator runs
 * through the whole recursion, so adding, removing or reordering a draw changes every branch built
 * after it.
 */
#include "ZylTrees/TreeBranchDef.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylTrees/TreeBranchDefClutter.h"
#include "DefinitionFields.h"

namespace ZylTrees {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Spline2;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::Variant;

// In the defaults set below, the second number of a pair rises from 0 to 1 and is the position,
// while the first is the value there: {{1, 0}, {0, 1}} starts at 1 and ends at 0. sampleY takes
// the position and gives back the value.
void setSplinePoints(Spline2& spline, std::initializer_list<Vector2> points)
{
    spline.setPoints(std::vector<Vector2>(points));
}

// Returns a bare pointer to a new material. The constructors below put it straight into their
// material member, so each definition starts with a material of its own.
ZylGraphics::Material* newMaterialWithShader(const std::string& shader)
{
    auto* material = new ZylGraphics::Material();
    material->setShader(shader);
    return material;
}

// Throws instead of returning null, so callers need no check of their own. The pointer is the
// object the value refers to, not a new one.
ZylGraphics::Material* materialFromValue(const Variant& value)
{
    // Mended: any object was taken as a material; only a material is accepted now.
    auto* material = dynamic_cast<ZylGraphics::Material*>(value.getObject());
    if (!material)
        throw ZylEngine::Exception("A material value must hold a material.");
    return material;
}

// Counterpart of splineToValue: the list holds one Vector2 per control point, in curve order. An
// empty list gives an empty point set.
std::vector<Vector2> splinePointsFromValue(const Variant& value)
{
    std::vector<Vector2> points;
    for (const Variant& element : value.getList())
        points.push_back(element.getVector2());
    return points;
}

// Only the control points are carried over, so a reader has to tessellate the rebuilt curve again
// before sampling it.
Variant splineToValue(const Spline2& spline)
{
    ValueList list;
    for (const Vector2& point : spline.getPointList())
        list.push_back(Variant(point));
    return Variant(std::move(list));
}

namespace {

// Meant to be multiplied from the left, as in translation(...) * M. That moves along the axes of M
// itself and not along the world axes, which is how a branch advances in whatever direction it
// currently points.
Matrix translation(float x, float y, float z)
{
    Matrix m(true);
    m.setPosition(Vector3(x, y, z));
    return m;
}

// The three rotation helpers take degrees and convert them. Matrix::buildRotationX and its
// siblings take radians, which matters where they are called directly, as addLeafSpawnPoints does.
Matrix rotationX(float degrees)
{
    Matrix m;
    m.buildRotationX(ZylEngine::Math::degToRad(degrees));
    return m;
}

Matrix rotationY(float degrees)
{
    Matrix m;
    m.buildRotationY(ZylEngine::Math::degToRad(degrees));
    return m;
}

Matrix rotationZ(float degrees)
{
    Matrix m;
    m.buildRotationZ(ZylEngine::Math::degToRad(degrees));
    return m;
}

/// Turns the frame toward world up (g above 0.5) or down (g below 0.5).
void gravityTurn(Matrix& m, float g)
{
    // Strength of the turn, 0 in the middle and 1 at both ends: g = 0.75 gives 0.5 toward up, g =
    // 0.25 gives 0.5 toward down, and g = 0.5 leaves the frame alone.
    const float b = g < 0.5f ? 1.0f - 2.0f * g : (g - 0.5f) * 2.0f;
    if (b == 0.0f)
        return; // the turn by the identity leaves the frame exactly as it is
    // The inverse brings world directions into the frame's own axes. The turn is worked out there
    // because it is multiplied from the left below, which also keeps the frame's position
    // unchanged.
    Matrix inverse = m;
    inverse.invert();
    const Vector3 up = g < 0.5f ? Vector3(0.0f, -1.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f);
    const Vector3 u = inverse.rotateVector(up);
    Vector3 x = inverse.rotateVector(Vector3(1.0f, 0.0f, 0.0f));
    // The two cross products build a right-angled set of axes around u, with x staying as near to
    // world X as u permits. For world X and up in a plain rotation they reproduce the directions
    // already found.
    const Vector3 z = x.crossProduct(u);
    x = u.crossProduct(z);
    Quaternion q;
    q.fromAxes(x, u, z);
    q.normalize();
    Quaternion r;
    // Blends from no rotation to the full one. At b = 1 the frame's Y axis, the direction of
    // growth, lies on world up or down; smaller values go part of the way.
    r.lerp(Quaternion(), q, b);
    m = Matrix(r) * m;
}

using DefinitionFields::Attribute;
using DefinitionFields::Field;
using DefinitionFields::Kind;

// Every key here must also be known to resolve, or setValue will ignore it silently and getValue
// will return an empty value. The limits in the type strings are not passed on by setValue, so
// buildGeometry applies its own lower bounds to the resolutions and flare points.
const Attribute Attributes[] = {
    {"name", "text", "Branch Layer Name", "1 - General"},
    {"count", "int|1|1|20", "Branch Count", "1 - General"},
    {"count_variation", "int|1|0|20", "Branch Count Variation", "1 - General"},
    {"frequency_on_parent", "spline", "Frequncy by Position along Parent", "1 - General"},
    {"length", "slider|1|0|200", "Length", "2 - Branch Geometry"},
    {"length_variation", "slider|1|0|1", "Length Variation", "2 - Branch Geometry"},
    {"length_by_parent", "spline", "Length by Position along Parent", "2 - Branch Geometry"},
    {"length_resolution", "int|1|1|30", "Lengthwise Resolution", "2 - Branch Geometry"},
    {"thickness", "slider|1|0.01|1", "Thickness", "2 - Branch Geometry"},
    {"thickness_variation", "slider|1|0|1", "Thickness Variation", "2 - Branch Geometry"},
    {"thickness_by_self", "spline", "Thickness by Position along Self", "2 - Branch Geometry"},
    {"thickness_by_parent", "spline", "Thickness by Position along Parent", "2 - Branch Geometry"},
    {"radial_resolution", "int|1|3|30", "Radial Resolution", "2 - Branch Geometry"},
    {"enable_radial_flare", "bool", "Enable Radial Flair", "3 - Radial Flair"},
    {"radial_flare_points", "int|1|2|10", "Radial Flair Points", "3 - Radial Flair"},
    {"radial_flare_by_position", "spline", "Flair Strength by Position along Self", "3 - Radial Flair"},
    {"center_offset", "float|1|0|200", "Center Offset", "4 - Position Offset"},
    {"center_offset_variation", "float|1|0|100", "Center Offset Variation", "4 - Position Offset"},
    {"u_repeats", "float|0.5|0.5|20", "Texture U Repeats", "5 - Branch Material"},
    {"v_repeats", "float|0.5|0.5|20", "Texture V Repeats", "5 - Branch Material"},
    {"inherit_material", "bool", "Inherit Parent Branch Material", "5 - Branch Material"},
    {"material", "material", "Branch Material", "5 - Branch Material"},
    {"color", "color", "Branch Color", "5 - Branch Material"},
    {"pitch_by_parent", "spline", "Pitch by Position along Parent", "6 - Branch Shape"},
    {"pitch_by_self", "spline", "Pitch by Position along Self", "6 - Branch Shape"},
    {"pitch_variation_by_self", "spline", "Pitch Vartion by Position along Self", "6 - Branch Shape"},
    {"yaw_by_self", "spline", "Yaw by Position along Self", "6 - Branch Shape"},
    {"yaw_variation_by_self", "spline", "Yaw Variation by Position along Self", "6 - Branch Shape"},
    {"roll_by_self", "spline", "Roll by Position along Self", "6 - Branch Shape"},
    {"roll_variation_by_self", "spline", "Roll Variation by Position along Self", "6 - Branch Shape"},
    {"gravity_by_self", "spline", "Gravity by Position along Self", "6 - Branch Shape"},
    {"frond_enabled_x", "bool", "Enable Horizontal Fronds", "7 - Horizontal Fronds"},
    {"frond_width_x", "slider|0.1|0|100", "Frond Width", "7 - Horizontal Fronds"},
    {"frond_width_by_self_x", "spline", "Frond Width by Position along Self", "7 - Horizontal Fronds"},
    {"frond_shape_x", "slider|0.1|-1|1", "Frond Shape", "7 - Horizontal Fronds"},
    {"frond_material_x", "material", "Frond Material", "7 - Horizontal Fronds"},
    {"frond_color_x", "color", "Frond Color", "7 - Horizontal Fronds"},
    {"frond_enabled_y", "bool", "Enable Vertical Fronds", "8 - Vertical Fronds"},
    {"frond_width_y", "slider|0.1|0|100", "Frond Width", "8 - Vertical Fronds"},
    {"frond_width_by_self_y", "spline", "Frond Width by Position along Self", "8 - Vertical Fronds"},
    {"frond_shape_y", "slider|0.1|-1|1", "Frond Shape", "8 - Vertical Fronds"},
    {"frond_material_y", "material", "Frond Material", "8 - Vertical Fronds"},
    {"frond_color_y", "color", "Frond Color", "8 - Vertical Fronds"},
    {"leaves_enabled", "bool", "Enable Leaves", "9 - Leaves"},
    {"leaves_density", "slider|1|1|400", "Leaf Density", "9 - Leaves"},
    {"leaves_density_by_self", "spline", "Density By Position along Self", "9 - Leaves"},
    {"leaves_branch_offset", "slider|1|0|10", "Offset from Branch", "9 - Leaves"},
    {"leaves_spacing", "slider|1|0|1", "Leaf Spacing", "9 - Leaves"},
    {"leaves_material", "material", "Leaf Material", "9 - Leaves"},
    {"leaves_quadrant1_frequency", "slider|0.01|0|1", "Quadrant 1 Frequency", "9 - Leaves"},
    {"leaves_quadrant1_size", "slider|0.01|0|10", "Quadrant 1 Size", "9 - Leaves"},
    {"leaves_quadrant1_color", "color", "Quadrant 1 Color", "9 - Leaves"},
    {"leaves_quadrant2_frequency", "slider|0.01|0|1", "Quadrant 2 Frequency", "9 - Leaves"},
    {"leaves_quadrant2_size", "slider|0.01|0|10", "Quadrant 2 Size", "9 - Leaves"},
    {"leaves_quadrant2_color", "color", "Quadrant 2 Color", "9 - Leaves"},
    {"leaves_quadrant3_frequency", "slider|0.01|0|1", "Quadrant 3 Frequency", "9 - Leaves"},
    {"leaves_quadrant3_size", "slider|0.01|0|10", "Quadrant 3 Size", "9 - Leaves"},
    {"leaves_quadrant3_color", "color", "Quadrant 3 Color", "9 - Leaves"},
    {"leaves_quadrant4_frequency", "slider|0.01|0|1", "Quadrant 4 Frequency", "9 - Leaves"},
    {"leaves_quadrant4_size", "slider|0.01|0|10", "Quadrant 4 Size", "9 - Leaves"},
    {"leaves_quadrant4_color", "color", "Quadrant 4 Color", "9 - Leaves"},
    {"clutter", "objectlist|TreeBranchDefClutter", "Clutter Geometry", "A - Clutter Geometry"},
};

/// The field a key reaches on the definition; kind and pointer, or a null pointer.
Field resolve(TreeBranchDef& d, const std::string& key)
{
    // The kind must match the real type of the member behind the pointer, since the pointer is all
    // that DefinitionFields gets to read or write through. A new field needs a line here and a row
    // in the table above.
    if (key == "name") return {Kind::Text, &d.name};
    if (key == "count") return {Kind::Whole, &d.count};
    if (key == "count_variation") return {Kind::Whole, &d.count_variation};
    if (key == "frequency_on_parent") return {Kind::Curve, &d.frequency_on_parent};
    if (key == "length") return {Kind::Real, &d.length};
    if (key == "length_variation") return {Kind::Real, &d.length_variation};
    if (key == "length_by_parent") return {Kind::Curve, &d.length_by_parent};
    if (key == "length_resolution") return {Kind::Whole, &d.length_resolution};
    if (key == "thickness") return {Kind::Real, &d.thickness};
    if (key == "thickness_variation") return {Kind::Real, &d.thickness_variation};
    if (key == "thickness_by_self") return {Kind::Curve, &d.thickness_by_self};
    if (key == "thickness_by_parent") return {Kind::Curve, &d.thickness_by_parent};
    if (key == "radial_resolution") return {Kind::Whole, &d.radial_resolution};
    if (key == "enable_radial_flare") return {Kind::Flag, &d.enable_radial_flare};
    if (key == "radial_flare_points") return {Kind::Whole, &d.radial_flare_points};
    if (key == "radial_flare_by_position") return {Kind::Curve, &d.radial_flare_by_position};
    if (key == "center_offset") return {Kind::Real, &d.center_offset};
    if (key == "center_offset_variation") return {Kind::Real, &d.center_offset_variation};
    if (key == "u_repeats") return {Kind::WholeFromReal, &d.u_repeats};
    if (key == "v_repeats") return {Kind::WholeFromReal, &d.v_repeats};
    if (key == "inherit_material") return {Kind::Flag, &d.inherit_material};
    if (key == "material") return {Kind::MaterialValue, &d.material};
    if (key == "color") return {Kind::Colour, &d.color};
    if (key == "pitch_by_parent") return {Kind::Curve, &d.pitch_by_parent};
    if (key == "pitch_by_self") return {Kind::Curve, &d.pitch_by_self};
    if (key == "pitch_variation_by_self") return {Kind::Curve, &d.pitch_variation_by_self};
    if (key == "yaw_by_self") return {Kind::Curve, &d.yaw_by_self};
    if (key == "yaw_variation_by_self") return {Kind::Curve, &d.yaw_variation_by_self};
    if (key == "roll_by_self") return {Kind::Curve, &d.roll_by_self};
    if (key == "roll_variation_by_self") return {Kind::Curve, &d.roll_variation_by_self};
    if (key == "gravity_by_self") return {Kind::Curve, &d.gravity_by_self};
    // Kind::Own marks the one field that setValue and getValue handle themselves.
    if (key == "clutter") return {Kind::Own, &d.clutter};
    // Frond keys have the form frond_<field>_x or frond_<field>_y. The size test ensures that
    // something is left between the six leading and two trailing characters: frond_width_x has 13,
    // so substr(6, 5) yields "width".
    if (key.size() > 8 && key.compare(0, 6, "frond_") == 0 && (key.back() == 'x' || key.back() == 'y') &&
        key[key.size() - 2] == '_') {
        // The suffix x selects fronds[0], the one the constructor marks as horizontal, and y
        // selects fronds[1].
        TreeBranchDefFrond& f = d.fronds[key.back() == 'x' ? 0 : 1];
        const std::string field = key.substr(6, key.size() - 8);
        if (field == "enabled") return {Kind::Flag, &f.enabled};
        if (field == "width") return {Kind::Real, &f.width};
        if (field == "width_by_self") return {Kind::Curve, &f.width_by_self};
        if (field == "shape") return {Kind::Real, &f.shape};
        if (field == "material") return {Kind::MaterialValue, &f.material};
        if (field == "color") return {Kind::Colour, &f.color};
        return {Kind::Text, nullptr};
    }
    if (key.compare(0, 7, "leaves_") == 0) {
        TreeBranchDefLeaves& l = d.leaves;
        const std::string field = key.substr(7);
        if (field == "enabled") return {Kind::Flag, &l.enabled};
        if (field == "density") return {Kind::Whole, &l.density};
        if (field == "density_by_self") return {Kind::Curve, &l.density_by_self};
        if (field == "branch_offset") return {Kind::Real, &l.branch_offset};
        if (field == "spacing") return {Kind::Real, &l.spacing};
        if (field == "material") return {Kind::MaterialValue, &l.material};
        // The size test comes first so that field[8] and field[9] exist when they are read. For
        // leaves_quadrant3_size the field is quadrant3_size, the digit gives index 2, and the rest
        // from character 10 is "size".
        if (field.size() > 9 && field.compare(0, 8, "quadrant") == 0 && field[8] >= '1' && field[8] <= '4' &&
            field[9] == '_') {
            const int q = field[8] - '1';
            const std::string rest = field.substr(10);
            if (rest == "frequency") return {Kind::Real, &l.quadrant_frequency[q]};
            if (rest == "size") return {Kind::Real, &l.quadrant_size[q]};
            if (rest == "color") return {Kind::Colour, &l.quadrant_color[q]};
        }
    }
    return {Kind::Text, nullptr};
}

} // namespace

TreeBranchDefFrond::TreeBranchDefFrond() : material(newMaterialWithShader("shaders/tree_frond.shader"))
{
    setSplinePoints(width_by_self, {{1, 0}, {1, 1}});
}

TreeBranchDefLeaves::TreeBranchDefLeaves() : material(newMaterialWithShader("shaders/tree_leaves.shader"))
{
    setSplinePoints(density_by_self, {{0, 0}, {0, 0.3f}, {1, 0.4f}, {0, 1}});
}

TreeBranchDef::TreeBranchDef(const std::string& name)
    : name(name), material(newMaterialWithShader("shaders/tree_branch.shader"))
{
    // Weights where branches sit on the parent: 0 at the base and at 0.3, 1 at 0.4, and back to 0
    // at the tip, so new branches gather just above the lower third.
    setSplinePoints(frequency_on_parent, {{0, 0}, {0, 0.3f}, {1, 0.4f}, {0, 1}});
    setSplinePoints(length_by_parent, {{1, 0}, {0, 1}});
    setSplinePoints(thickness_by_self, {{1, 0}, {0, 1}});
    setSplinePoints(thickness_by_parent, {{1, 0}, {1, 1}});
    setSplinePoints(radial_flare_by_position, {{1, 0}, {0, 0.01f}, {0, 1}});
    // buildGeometry turns this into (1 - value) * 180 degrees from the parent's direction: 0.5 at
    // the base gives 90, square to the parent, and 0.8 at the tip gives 36, leaning along it.
    setSplinePoints(pitch_by_parent, {{0.5f, 0}, {0.8f, 1}});
    // For the pitch, yaw, roll and gravity curves along the branch itself 0.5 is neutral, so a
    // default branch grows straight. The variation curves are neutral at 0.
    setSplinePoints(pitch_by_self, {{0.5f, 0}, {0.5f, 1}});
    setSplinePoints(pitch_variation_by_self, {{0, 0}, {0, 1}});
    setSplinePoints(yaw_by_self, {{0.5f, 0}, {0.5f, 1}});
    setSplinePoints(yaw_variation_by_self, {{0, 0}, {0, 1}});
    setSplinePoints(roll_by_self, {{0.5f, 0}, {0.5f, 1}});
    setSplinePoints(roll_variation_by_self, {{0, 0}, {0, 1}});
    setSplinePoints(gravity_by_self, {{0.5f, 0}, {0.5f, 1}});
    fronds[0].horizontal = true;
}

// Copying is member by member, so whether a copy shares its material, children and clutter or
// duplicates them is decided by the copy operations of those members.
TreeBranchDef::TreeBranchDef(const TreeBranchDef& other) = default;
TreeBranchDef& TreeBranchDef::operator=(const TreeBranchDef& other) = default;
TreeBranchDef::~TreeBranchDef() = default;

void* TreeBranchDef::factory(const ZylEngine::Tools::ValueMap&) { return new TreeBranchDef(); }

void TreeBranchDef::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    DefinitionFields::listAttributes(Attributes, entries);
}

void TreeBranchDef::setValue(const std::string& key, const Variant& value)
{
    const Field field = resolve(*this, key);
    // An unknown key ends here without an error. The code below takes whatever
    // DefinitionFields::set turns down to be the clutter list, so set has to handle every other
    // kind that resolve returns.
    if (!field.at || DefinitionFields::set(field, value))
        return;
    // The clutter list.
    // Mended: every element must be a clutter definition; a refused list leaves the entries
    // as they were.
    std::vector<ZylEngine::Tools::RefPointer<TreeBranchDefClutter>> entries;
    for (const Variant& element : value.getList()) {
        // The cast yields null both for a null object and for an object of another type, so one
        // test refuses both.
        auto* entry = dynamic_cast<TreeBranchDefClutter*>(element.getObject());
        if (!entry)
            throw ZylEngine::Exception("A clutter value must hold clutter definitions only.");
        entries.emplace_back(entry);
    }
    clutter = std::move(entries);
}

Variant TreeBranchDef::getValue(const std::string& key) const
{
    // resolve hands out writable pointers because setValue uses it too, hence the cast. Nothing in
    // this method may write through the field.
    const Field field = resolve(const_cast<TreeBranchDef&>(*this), key);
    if (!field.at)
        return Variant();
    if (Variant shared; DefinitionFields::get(field, shared))
        return shared;
    // The clutter list.
    ValueList list;
    for (const auto& entry : clutter)
        list.push_back(Variant(static_cast<ZylEngine::Base::Object*>(entry.get())));
    return Variant(std::move(list));
}

// Searches depth first and returns the layer that directly held the target, or null if it is not
// below this one. The layer it is called on is never compared with the target, so a root cannot be
// removed this way.
TreeBranchDef* TreeBranchDef::deleteTreeBranch(TreeBranchDef* target)
{
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (it->get() == target) {
            // Erasing invalidates the iterator, so the loop must be left at once. It also drops
            // the list's hold on the target, which the caller should not use afterwards unless it
            // holds a reference of its own.
            children.erase(it);
            return this;
        }
        if (TreeBranchDef* holder = (*it)->deleteTreeBranch(target))
            return holder;
    }
    return nullptr;
}

// Runs once per parent branch, not once per layer: with 5 branches in this layer, each child layer
// is called 5 times. Frames and lengths stay unscaled throughout, and scale is applied only as
// vertices are written.
void TreeBranchDef::buildGeometry(TreeMeshBuffer& buffer, ConstructedBranch& parent, float scale, int lod,
                                  AABB& bounds, ZylEngine::Math::RandomGenerator& random)
{
    // Mended: other levels divided by zero or left the resolutions unset.
    if (lod != 0 && lod != 1)
        throw ZylEngine::Exception("Trees have levels of detail 0 and 1 only (asked for " + std::to_string(lod) + ").");
    if (parent.frames.empty())
        return;

    // sampleY is called on these curves further down, so a curve added to the generation must be
    // added to this list as well.
    Spline2* curves[] = {&frequency_on_parent, &length_by_parent, &thickness_by_self, &thickness_by_parent,
                         &radial_flare_by_position, &pitch_by_parent, &pitch_by_self, &pitch_variation_by_self,
                         &yaw_by_self, &yaw_variation_by_self, &roll_by_self, &roll_variation_by_self,
                         &gravity_by_self};
    for (Spline2* curve : curves)
        curve->tessellate(4);

    // The cast cuts toward zero, which is why the range is one wider than the variation: with
    // count 5 and variation 2 a draw of 2.7 adds 2 and one of -0.4 adds nothing. A variation of 0
    // adds nothing for draws inside the range. The result can fall to zero or below, which means
    // no branches.
    const int n = count + int(random.randomFloatPlusMinus(float(count_variation + 1)));
    if (n <= 0)
        return;
    const float step = 360.0f / float(n);

    // Mended: values below these broke the generation (a division by zero, rings without
    // vertices); they act as the lowest sound value.
    const int radial = std::max(MinRadialResolution, radial_resolution);
    const int lengthwise = std::max(MinLengthResolution, length_resolution);
    const int flarePoints = std::max(MinFlarePoints, radial_flare_points);
    // Level 1 halves the sides of the tube but keeps at least 3: 9 becomes 4, and 5 becomes 3.
    const int R = lod == 0 ? radial : std::max(3, int(float(radial) * 0.5f));
    // The length is not halved, because the ring loop draws three random numbers per ring. With an
    // equal S both levels use up the same draws and, from the same seed, grow the same branches;
    // only a lengthwise resolution of 1 differs, being raised to 2.
    const int S = lod == 0 ? lengthwise : std::max(2, lengthwise);
    // Distance in degrees over which a flare ridge fades to nothing, half the spacing between
    // ridges: 4 points give 45. Above 180 points the whole-number division would reach 0, which
    // the lower bound of 1 prevents.
    const int flareDivisor = std::max(1, 180 / flarePoints);

    const int parentFrames = int(parent.frames.size());
    std::vector<float> centres(static_cast<size_t>(flarePoints));
    std::vector<float> weights(size_t(R) + 1);
    std::vector<float> sines(size_t(R) + 1), cosines(size_t(R) + 1), nextSines(size_t(R) + 1),
        nextCosines(size_t(R) + 1);
    // Runs to R inclusive, so the last column lies on the first one. Both are needed, because they
    // share a position but carry different texture coordinates.
    for (int k = 0; k <= R; ++k) {
        const float a = float(k) / float(R) * 360.0f;
        const float ra = ZylEngine::Math::degToRad(a);
        const float rb = ZylEngine::Math::degToRad(a + 360.0f / float(R));
        sines[size_t(k)] = std::sin(ra);
        cosines[size_t(k)] = std::cos(ra);
        nextSines[size_t(k)] = std::sin(rb);
        nextCosines[size_t(k)] = std::cos(rb);
    }

    for (int i = 0; i < n; ++i) {
        ConstructedBranch branch;

        float t = 0.0f;
        // Rejection sampling: a position is kept with a probability equal to the curve's value
        // there. If no try succeeds, for instance with a curve that is 0 throughout, the last
        // position drawn is used, so the branch is still built.
        for (int tries = 0; tries < RejectionTries; ++tries) {
            t = random.randomFloat();
            const float a = random.randomFloat();
            if (a <= frequency_on_parent.sampleY(t))
                break;
        }

        // With length 100, variation 0.2, a draw of -0.1 and a curve value of 0.5, the branch is
        // 0.5 * (100 - 10) = 45 long.
        const float L = length_by_parent.sampleY(t) * (length + random.randomFloatPlusMinus(length_variation) * length);
        branch.length = L;

        // Splits the position into a frame and a remainder: with 11 parent frames and t = 0.37,
        // along is 3.7, so the branch starts from frame 3 and moves on by 0.7 of the spacing. The
        // min keeps t = 1 on the last frame.
        const float along = float(parentFrames - 1) * t;
        const int k = std::min(parentFrames - 1, int(along));
        const float f = along - float(k);
        const float spacing = parent.length / float(parentFrames);
        Matrix M = translation(0.0f, spacing * f, 0.0f) * parent.frames[size_t(k)].transform;

        // Spreads the branches evenly around the parent and shifts each by up to 0.4 of a step:
        // with 4 branches the step is 90 degrees and the shift at most 36, so neighbours keep
        // their order.
        const float angle = random.randomFloatPlusMinus(0.4f) * step + float(i) * step;
        // The order matters, since each step works in the axes left by the one before: turn around
        // the parent, move outward in that direction, and only then tilt away from the parent.
        // Tilting first would send the offset along the tilted axis.
        M = rotationY(angle) * M;
        M = translation(center_offset + random.randomFloatPlusMinus(center_offset_variation), 0.0f, 0.0f) * M;
        M = rotationZ((1.0f - pitch_by_parent.sampleY(t)) * 180.0f) * M;
        gravityTurn(M, gravity_by_self.sampleY(0.0f));

        ZylGraphics::Material* branchMaterial = inherit_material ? parent.material : material.get();
        branch.material = branchMaterial;
        TreeGeometryBuffer& geometry = buffer.getUniqueGeometry(branchMaterial, geometryFlag1, geometryFlag2);
        // Other branches may already have put vertices into this shared buffer, so the triangle
        // indices below are counted from this base.
        const uint16_t base = geometry.getCurrentVertexIndex();
        geometry.beginCollisionBuilding();

        for (int j = 0; j < flarePoints; ++j)
            centres[size_t(j)] = float(j) / float(flarePoints) * 360.0f +
                                 random.randomFloatPlusMinus((1.0f / float(flarePoints)) * 360.0f * 0.5f);
        for (int q = 0; q <= R; ++q) {
            const float a = float(q) / float(R) * 360.0f;
            float d = 360.0f;
            for (float c : centres)
                d = std::min({d, std::fabs(c - a), std::fabs(c - 360.0f - a), std::fabs(c + 360.0f - a)});
            // 1 on a ridge, falling evenly to 0: with a divisor of 45 a column 15 degrees away
            // gets about 0.67.
            weights[size_t(q)] = std::max(0.0f, 1.0f - d / float(flareDivisor));
        }

        const float u = random.randomFloat();
        // Drawn once per branch, so the variation makes the whole branch thicker or thinner and
        // does not roughen it. With 0.2 the factor lies between 0.8 and 1.2.
        const float v = thickness_variation * (2.0f * u - 1.0f);
        const float parentRadius = parent.frames[size_t(k)].radius;
        // Thickness is relative to the parent's radius at the starting frame: a radius of 10 with
        // thickness 0.5 and a curve value of 1 gives 5.
        const float radiusBase = parentRadius * thickness * thickness_by_parent.sampleY(t);
        auto radiusAt = [&](float p) {
            const float s = thickness_by_self.sampleY(p);
            return radiusBase * (s + s * v);
        };

        // A thickness of 0 leaves out the tube only. The frames are still computed, with the same
        // random draws, so fronds, leaves, clutter and children can hang on an unseen branch.
        const bool visible = thickness > 0.0f;
        if (visible)
            geometry.reserveVertices(long(S + 1 + (baseExtension ? 1 : 0)) * long(R + 1));

        // Writes R + 1 vertices around the current M, which it captures by reference, so each call
        // uses the frame as it stands at that moment. It draws no random numbers.
        auto writeRing = [&](float p, float radius, float height, float texV) {
            const float F = enable_radial_flare ? radial_flare_by_position.sampleY(p) : 0.0f;
            for (int q = 0; q <= R; ++q) {
                const size_t at = size_t(q);
                const float extra = weights[at] * radius * F;
                const float rho = radius + extra;
                const Vector3 position = M.transform(Vector3(sines[at] * rho, height, cosines[at] * rho)) * scale;
                // The neighbouring point is pushed out by 0.01 so that it differs from this one
                // even where the radius is 0, as at a pointed tip. Otherwise the difference would
                // have no direction to normalise.
                const float rho2 = radius + 0.01f + extra;
                const Vector3 second =
                    M.transform(Vector3(nextSines[at] * rho2, height, nextCosines[at] * rho2)) * scale;
                const Vector3 tangent = (position - second).normalizedCopy();
                const Vector3 normal = M.rotateVector(Vector3(sines[at], 0.0f, cosines[at]));
                const Vector2 uv(float(u_repeats) * float(q) / float(R), texV);
                bounds.extend(position);
                geometry.addVertex(position, normal, tangent, uv, color);
            }
        };

        // An extra ring 30 units back along the branch's axis closes the gap at the joint with the
        // parent. It has to be written first, because the index loop expects the rings in order
        // from base to tip.
        if (baseExtension && visible)
            writeRing(0.0f, radiusAt(0.0f), -30.0f, float(v_repeats) * (-1.0f / float(S)));

        branch.frames.reserve(size_t(S) + 1);
        for (int q = 0; q <= S; ++q) {
            const float p = float(q) / float(S);
            const float radius = radiusAt(p);
            // The ring is written before this step's rotations, so it is still square to the
            // segment that led to it, while the frame stored below already points along the next
            // one.
            if (visible)
                writeRing(p, radius, 0.0f, float(v_repeats) * p);
            // The curve value maps to a total bend of -360 to 360 degrees shared out over S steps:
            // 0.75 means 180, or 18 per ring with S = 10. Dividing by S keeps the overall shape
            // much the same when the resolution changes.
            const float pitch = -((pitch_by_self.sampleY(p) * 720.0f - 360.0f) / float(S)) +
                                random.randomFloatPlusMinus(pitch_variation_by_self.sampleY(p) * 720.0f / float(S));
            const float yaw = (yaw_by_self.sampleY(p) * 720.0f - 360.0f) / float(S) +
                              random.randomFloatPlusMinus(yaw_variation_by_self.sampleY(p) * 720.0f / float(S));
            const float roll = (roll_by_self.sampleY(p) * 720.0f - 360.0f) / float(S) +
                               random.randomFloatPlusMinus(roll_variation_by_self.sampleY(p) * 720.0f / float(S));
            M = rotationZ(pitch) * M;
            M = rotationX(yaw) * M;
            M = rotationY(roll) * M;
            gravityTurn(M, gravity_by_self.sampleY(p));
            // Stored after the turn and before the advance: the frame sits at the ring's centre
            // and faces the coming segment. Anything attached to the branch relies on this.
            branch.frames.push_back(BranchFrame{radius, M});
            M = translation(0.0f, L / float(S), 0.0f) * M;
        }

        if (visible) {
            const int rows = S + (baseExtension ? 1 : 0);
            const int V = R + 1;
            // Taken only after the rings are written, since adding vertices may move the buffer.
            // Nothing may be added to it while this pointer is in use.
            const char* vertexBytes = geometry.vertices.getData();
            for (int j = 0; j < rows; ++j) {
                for (int q = 0; q < R; ++q) {
                    // Rings are V = R + 1 vertices apart, so i0 + 1 is the next column and i0 + V
                    // the same column one ring on. The two triangles share the edge between those
                    // two vertices.
                    const uint16_t i0 = uint16_t(base + j * V + q);
                    const uint16_t tri[6] = {i0, uint16_t(i0 + 1), uint16_t(i0 + V), uint16_t(i0 + V),
                                             uint16_t(i0 + 1), uint16_t(i0 + V + 1)};
                    geometry.indices.writeData(tri, sizeof(tri));
                    if (lod == 0) {
                        AABB box;
                        for (uint16_t index : tri) {
                            float pos[3];
                            // Relies on the position being the first three floats of a vertex and
                            // on BranchVertexSize being the full distance between vertices.
                            std::memcpy(pos, vertexBytes + long(index) * BranchVertexSize, sizeof(pos));
                            box.extend(Vector3(pos[0], pos[1], pos[2]));
                        }
                        const Vector3 size = box.getSize();
                        // Compares squares: only a quad whose box has a diagonal above 20 units,
                        // after scaling, gets a box. A size of 12 by 16 by 0 gives exactly 400 and
                        // is left out.
                        if (size.x * size.x + size.y * size.y + size.z * size.z > 400.0f)
                            buffer.addBox(box);
                    }
                }
            }
        }
        // Closes the bracket opened by beginCollisionBuilding before anything else is built, so
        // branch.triangles is filled from the tube and is ready when the clutter gets the branch.
        geometry.endCollisionBuilding(branch.triangles);

        fronds[0].buildGeometry(buffer, branch, scale, bounds);
        fronds[1].buildGeometry(buffer, branch, scale, bounds);
        // Draws from the shared generator when leaves are enabled, so switching them on also
        // changes the child layers and the branches that follow.
        leaves.addLeafSpawnPoints(buffer, branch, random);
        for (const auto& entry : clutter) {
            // Each clutter entry gets a new generator of its own, so its draws do not disturb the
            // sequence that shapes the branches.
            ZylEngine::Math::RandomGenerator clutterRandom;
            entry->addClutter(buffer, branch, scale, lod, bounds, clutterRandom);
        }
        // Comes last because the children need the finished frames. The branch lives only for this
        // pass of the loop, so a child must not keep a reference to it.
        for (const auto& child : children)
            child->buildGeometry(buffer, branch, scale, lod, bounds, random);
    }
}

void TreeBranchDefFrond::buildGeometry(TreeMeshBuffer& buffer, ConstructedBranch& branch, float scale, AABB& bounds)
{
    if (!enabled)
        return;
    width_by_self.tessellate(4);
    TreeGeometryBuffer& g = buffer.getUniqueGeometry(material.get(), geometryFlag1, geometryFlag2);
    g.frondGeometry = true;
    const uint16_t base = g.getCurrentVertexIndex();
    const int n = int(branch.frames.size());
    // With a single frame, n - 1 would be 0 and the division for t below would fail; a strip needs
    // two frames anyway.
    if (n < 2)
        return;
    g.reserveVertices(long(n) * 6);
    // Direction of one wing: shape 0 is flat, while 1 or -1 folds the wings by 45 degrees to one
    // side or the other. Normalising keeps the wing's width the same for any fold.
    Vector3 d(1.0f, 0.0f, shape);
    d.normalize();
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / float(n - 1);
        const Matrix& M = branch.frames[size_t(i)].transform;
        // The width is a percentage of the branch length and counts for each side: a length of 200
        // with width 10 and a curve value of 1 reaches 20 to the left and 20 to the right.
        const float widthHere = width_by_self.sampleY(t) * ((branch.length / 100.0f) * width);
        for (int j = 0; j < 3; ++j) {
            const float w = widthHere * float(j - 1);
            // The columns lie at -w, 0 and +w. Taking the absolute value for z bends both wings
            // the same way, giving a V with its fold on the branch.
            Vector3 o(d.x * w, 0.0f, d.z * std::fabs(w));
            Vector3 a(0.0f, 0.0f, -1.0f);
            Vector3 b(1.0f, 0.0f, 0.0f);
            if (horizontal) {
                std::swap(o.x, o.z);
                a = Vector3(1.0f, 0.0f, 0.0f);
                b = Vector3(-0.0f, 0.0f, 1.0f);
            }
            const Vector2 uv(float(j) * 0.5f, t);
            const Vector3 p = M.transform(o) * scale;
            const Vector3 nrm = M.rotateVector(a);
            const Vector3 tan = M.rotateVector(b);
            bounds.extend(p);
            // Each point is stored twice with opposite normals so that both faces are lit
            // properly. Even offsets are the front and odd ones the back, which the index pattern
            // below depends on.
            g.addVertex(p, nrm, tan, uv, color);
            g.addVertex(p, -nrm, tan, uv, color);
        }
    }
    for (int i = 0; i + 1 < n; ++i) {
        for (int k = 0; k < 2; ++k) {
            // A frame takes 6 vertices and a column 2. With base 0, i = 1 and k = 1, v is 8: the
            // front starts with 8, 14, 10 and the back with 9, 11, 15, wound the other way round.
            const uint16_t v = uint16_t(base + 6 * i + 2 * k);
            const uint16_t idx[12] = {v,
                                      uint16_t(v + 6),
                                      uint16_t(v + 2),
                                      uint16_t(v + 2),
                                      uint16_t(v + 6),
                                      uint16_t(v + 8),
                                      uint16_t(v + 1),
                                      uint16_t(v + 3),
                                      uint16_t(v + 7),
                                      uint16_t(v + 7),
                                      uint16_t(v + 3),
                                      uint16_t(v + 9)};
            g.indices.writeData(idx, sizeof(idx));
        }
    }
}

void TreeBranchDefLeaves::addLeafSpawnPoints(TreeMeshBuffer& buffer, ConstructedBranch& branch,
                                             ZylEngine::Math::RandomGenerator& random)
{
    if (!enabled)
        return;
    density_by_self.tessellate(4);
    // The set is looked up by this definition's address, so the points of all branches grown from
    // the same layer gather in one set.
    LeafSpawnPointSet& set = buffer.getUniqueLeafSpawnPointSet(this);
    const int n = int(branch.frames.size());
    if (n == 0)
        return;
    for (int point = 0; point < 16; ++point) {
        float t = 0.0f;
        // Same rejection scheme as for placing branches: two draws per try, and the last position
        // stands if none is accepted.
        for (int tries = 0; tries < RejectionTries; ++tries) {
            t = random.randomFloat();
            const float d = density_by_self.sampleY(t);
            if (random.randomFloat() <= d)
                break;
        }
        const float f = float(n - 1) * t;
        const int i = std::min(n - 1, int(f));
        const float frac = f - float(i);
        const float seg = branch.length / float(n);
        const float a = random.randomFloatPlusMinus(6.2831855f);
        Matrix rotation;
        rotation.buildRotationY(a);
        // A point at the given offset from the branch's axis, turned around it by a random angle
        // in radians. No scale is applied here, unlike for frond and tube vertices, so the points
        // are in the units of the frames.
        const Vector3 local = rotation.transform(Vector3(0.0f, seg * frac, branch_offset));
        set.points.push_back(branch.frames[size_t(i)].transform.transform(local));
    }
}

} // namespace ZylTrees
