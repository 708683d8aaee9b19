/*
 * Keeps a tree as a trunk definition with nested branches, turns it into mesh geometry and moves
 * it to and from a binary stream. Generation first walks the whole definition and refuses values
 * that would grow too much, then grows the trunk on an artificial root, with one random generator
 * shared by branches and leaves. Loading replaces the trunk and fills it recursively. Branch
 * fields carry no names in the stream, so reading and writing must keep the same order; the
 * version decides only whether clutter follows.
 */
#include "ZylTrees/TreeGenerator.h"

#include <algorithm>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylTrees/TreeBranchDefClutter.h"

namespace ZylTrees {

using ZylEngine::Base::Stream;
using ZylEngine::Math::Spline2;
using ZylEngine::Math::Vector2;

namespace {

/// The fewest bytes a branch record can take: the fixed fields with empty strings and curves
/// and materials of at least their header, and the counts.
constexpr long SmallestBranchRecord = 200;
/// The fewest bytes one clutter stream form can take (its entry count).
constexpr long SmallestClutterRecord = 4;

void need(const Stream& stream, void* data, long bytes, const char* what) { stream.readExact(data, bytes, what); }

// The value starts out unset, so this relies on readExact to fill all four bytes or throw. Bytes
// are taken in the machine's own order, the way writeInt puts them.
int32_t readInt(const Stream& stream, const char* what)
{
    int32_t value;
    need(stream, &value, 4, what);
    return value;
}

float readFloat(const Stream& stream, const char* what)
{
    float value;
    need(stream, &value, 4, what);
    return value;
}

// Any byte but 0 counts as true. Reading into a uint8_t first keeps other byte values out of a
// bool, where they would be undefined.
bool readFlag(const Stream& stream, const char* what)
{
    uint8_t value;
    need(stream, &value, 1, what);
    return value != 0;
}

ZylEngine::Math::Color readColor(const Stream& stream, const char* what)
{
    float c[4];
    need(stream, c, 16, what);
    return ZylEngine::Math::Color(c[0], c[1], c[2], c[3]);
}

std::string readString(const Stream& stream)
{
    std::string value;
    ZylEngine::Base::ReadStream<std::string>(stream, value);
    return value;
}

// Fills a new material and only then swaps it in: a failed read leaves the field as it was, and
// other holders of the old material see no change.
void readMaterial(ZylEngine::Tools::RefPointer<ZylGraphics::Material>& field, const Stream& stream)
{
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
    material->readStream(stream);
    field = material;
}

void writeInt(Stream& stream, int32_t value) { stream.writeData(&value, 4); }
void writeFloat(Stream& stream, float value) { stream.writeData(&value, 4); }
void writeFlag(Stream& stream, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    stream.writeData(&byte, 1);
}
void writeColor(Stream& stream, const ZylEngine::Math::Color& c)
{
    const float v[4] = {c.r, c.g, c.b, c.a};
    stream.writeData(v, 16);
}
void writeString(Stream& stream, const std::string& value)
{
    ZylEngine::Base::WriteStream<std::string>(stream, value);
}

} // namespace

TreeGenerator::TreeGenerator() : mTrunk(new TreeBranchDef()) {}

// Copies share the trunk object: an edit through one shows in the other until clear or a load
// gives one of them a new trunk. Assignment does the same.
TreeGenerator::TreeGenerator(const TreeGenerator& other) : RefCounted(other), Resource(other), mScale(other.mScale), mTrunk(other.mTrunk)
{
}

TreeGenerator& TreeGenerator::operator=(const TreeGenerator& other)
{
    Resource::operator=(other);
    mScale = other.mScale;
    mTrunk = other.mTrunk;
    return *this;
}

TreeGenerator::~TreeGenerator() = default;

void* TreeGenerator::factory(const ZylEngine::Tools::ValueMap&) { return new TreeGenerator(); }

// Makes a new trunk instead of resetting the old one, so copies that share the old one keep it.
// mScale stays as it is.
void TreeGenerator::clear()
{
    ZylEngine::Tools::RefPointer<TreeBranchDef> trunk(new TreeBranchDef("Trunk"));
    trunk->length = 10.0f;
    trunk->thickness = 0.04f;
    trunk->count = 1;
    trunk->baseExtension = true;
    trunk->enable_radial_flare = true;
    trunk->inherit_material = false;
    setSplinePoints(trunk->thickness_by_parent, {{1, 0}, {1, 1}});
    setSplinePoints(trunk->length_by_parent, {{1, 0}, {1, 1}});
    setSplinePoints(trunk->pitch_by_parent, {{1, 0}, {1, 1}});
    mTrunk = trunk;
}

TreeBranchDef* TreeGenerator::deleteTreeBranch(TreeBranchDef* target) { return mTrunk->deleteTreeBranch(target); }

namespace {

[[noreturn]] void refuseValue(const TreeBranchDef& branch, const std::string& what)
{
    throw ZylEngine::Exception("The tree branch \"" + branch.name + "\" cannot be generated: " + what + ".");
}

/// Checks one definition and those below it; parentBranches is how many branches the
/// definition grows on, at most. Sums the tree's branches and leaves at their largest.
void checkBranchValues(const TreeBranchDef& b, long parentBranches, int depth, long& branches, long& leaves)
{
    // The trunk has depth 0. This is tested before anything else, so the recursion ends even if a
    // definition were to contain itself.
    if (depth > MaxBranchDepth)
        refuseValue(b, "the branch levels are nested too deeply");
    if (b.count < 0 || b.count_variation < 0)
        refuseValue(b, "count " + std::to_string(b.count) + " and variation " + std::to_string(b.count_variation) +
                           " must not be negative");
    // Subtracting avoids the overflow that count + variation could cause: were the limit 100, a
    // count of 90 would leave 10 for the variation. Negative values must be refused before this.
    if (b.count > MaxBranchCount || b.count_variation > MaxBranchCount - b.count)
        refuseValue(b, "count and variation add up to more than " + std::to_string(MaxBranchCount));
    // Values under the minimum are counted as the minimum. A branch with 10 lengthwise and 8
    // radial comes to (10 + 2) * (8 + 1) = 108 vertices in the test below.
    const long radial = std::max(MinRadialResolution, b.radial_resolution);
    const long lengthwise = std::max(MinLengthResolution, b.length_resolution);
    // One branch is one buffer's worth at most: its rings (and the base ring) of radial + 1.
    if (b.radial_resolution > MaxBufferVertices || b.length_resolution > MaxBufferVertices ||
        (lengthwise + 2) * (radial + 1) > MaxBufferVertices)
        refuseValue(b, "resolutions " + std::to_string(b.length_resolution) + " by " +
                           std::to_string(b.radial_resolution) + " pass 65,536 vertices for one branch");
    if (b.radial_flare_points > MaxFlarePoints)
        refuseValue(b, "more than " + std::to_string(MaxFlarePoints) + " flare points");
    if (b.leaves.density < 0 || b.leaves.density > MaxLeafDensity)
        refuseValue(b, "leaf density " + std::to_string(b.leaves.density) + " lies outside 0.." +
                           std::to_string(MaxLeafDensity));
    // The worst case for this level: one trunk, children of count 10 and variation 2, and
    // grandchildren of count 5 give 1, 12 and 60, so branches reaches 73. The limit is tested
    // right after, which also bounds the parentBranches handed to the next level and with it this
    // product.
    const long grown = parentBranches * long(b.count + b.count_variation);
    branches += grown;
    if (branches > MaxTreeBranches)
        refuseValue(b, "the tree would grow more than " + std::to_string(MaxTreeBranches) + " branches");
    if (b.leaves.enabled && grown > 0) {
        leaves += b.leaves.density;
        if (leaves > MaxTreeLeaves)
            refuseValue(b, "the tree would spawn more than " + std::to_string(MaxTreeLeaves) + " leaves");
    }
    // Null children are skipped. The two sums are shared by reference across the whole tree, while
    // grown and depth belong to this path alone.
    for (const auto& child : b.children)
        if (child)
            checkBranchValues(*child, grown, depth + 1, branches, leaves);
}

} // namespace

void TreeGenerator::checkGenerationValues() const
{
    if (!mTrunk)
        return;
    long branches = 0;
    long leaves = 0;
    checkBranchValues(*mTrunk, 1, 0, branches, leaves);
}

void TreeGenerator::generate(TreeMeshBuffer& buffer, ZylEngine::Math::AABB& bounds, int lod, int seed)
{
    if (lod != 0 && lod != 1)
        throw ZylEngine::Exception("Trees have levels of detail 0 and 1 only (asked for " + std::to_string(lod) + ").");
    // Mended: values went unchecked into the generation: resolutions of 2^31 - 1 asked for
    // vectors of that size, a variation of 2^31 - 1 overflowed, and counts nested into hours of
    // work; they are refused here before anything is allocated.
    checkGenerationValues();
    // The trunk is built like any other branch and so needs a parent: a root of no length whose
    // two frames both have the identity transform. It carries the trunk's own material, as it has
    // no definition to take one from.
    ConstructedBranch root;
    root.length = 0.0f;
    root.frames.push_back(BranchFrame{20.0f, ZylEngine::Math::Matrix(true)});
    root.frames.push_back(BranchFrame{20.0f, ZylEngine::Math::Matrix(true)});
    root.material = mTrunk->material.get();
    ZylEngine::Math::RandomGenerator random;
    // The same seed and definition give the same draws. Branches and leaves share the generator,
    // so an extra draw in one place changes what follows.
    random.seed(static_cast<unsigned int>(seed));
    mTrunk->buildGeometry(buffer, root, mScale, lod, bounds, random);
    // Must follow buildGeometry: it is given no definition, so it can work only from what the
    // branches left in the buffer.
    buffer.spawnLeaves(bounds, lod, mScale, random);
}

void TreeGenerator::readSpline(Spline2& spline, const Stream& stream)
{
    // A zero or negative count leaves the curve empty. A point takes two floats, 8 bytes, so with
    // 80 bytes left 10 points pass and 11 are refused before the vector is allocated.
    const int32_t count = readInt(stream, "a curve's point count");
    spline.clear();
    if (count <= 0)
        return;
    // Mended: the count was trusted; it must fit in the bytes left.
    if (long(count) > stream.getBytesLeft() / 8)
        throw ZylEngine::Exception("A curve's point count is larger than the data.");
    // Points are gathered first and set in one go, so a read that fails leaves an empty curve
    // rather than a partial one.
    std::vector<Vector2> points(static_cast<size_t>(count));
    for (Vector2& point : points) {
        float xy[2];
        need(stream, xy, 8, "a curve point");
        point = Vector2(xy[0], xy[1]);
    }
    spline.setPoints(points);
}

void TreeGenerator::writeSpline(const Spline2& spline, Stream& stream)
{
    const auto& points = spline.getPointList();
    writeInt(stream, int32_t(points.size()));
    for (const Vector2& point : points) {
        writeFloat(stream, point.x);
        writeFloat(stream, point.y);
    }
}

// Version 4 differs from 5 in one thing: its branches have no clutter block after their children.
void TreeGenerator::openVersion4Branch(TreeBranchDef& branch, const Stream& stream) { openBranch(branch, stream, 4, 0); }

void TreeGenerator::openVersion5Branch(TreeBranchDef& branch, const Stream& stream) { openBranch(branch, stream, 5, 0); }

// Reads one branch and then its children, in the exact order of saveBranch; a field added or moved
// in one alone shifts everything after it. Children and clutter are appended, so b should be a new
// definition, as _loadStream ensures through clear.
void TreeGenerator::openBranch(TreeBranchDef& b, const Stream& stream, int version, int depth)
{
    // Mended: nesting was unbounded (a hostile file exhausted the stack).
    if (depth >= MaxBranchDepth)
        throw ZylEngine::Exception("The tree's branch levels are nested too deeply.");
    b.name = readString(stream);
    b.count = readInt(stream, "count");
    b.count_variation = readInt(stream, "count_variation");
    readSpline(b.frequency_on_parent, stream);
    readMaterial(b.material, stream);
    b.inherit_material = readFlag(stream, "inherit_material");
    b.color = readColor(stream, "color");
    b.u_repeats = readInt(stream, "u_repeats");
    b.v_repeats = readInt(stream, "v_repeats");
    b.geometryFlag1 = readFlag(stream, "geometryFlag1");
    b.geometryFlag2 = readFlag(stream, "geometryFlag2");
    b.length = readFloat(stream, "length");
    b.length_variation = readFloat(stream, "length_variation");
    readSpline(b.length_by_parent, stream);
    b.thickness = readFloat(stream, "thickness");
    b.thickness_variation = readFloat(stream, "thickness_variation");
    readSpline(b.thickness_by_self, stream);
    readSpline(b.thickness_by_parent, stream);
    b.enable_radial_flare = readFlag(stream, "enable_radial_flare");
    b.radial_flare_points = readInt(stream, "radial_flare_points");
    readSpline(b.radial_flare_by_position, stream);
    b.baseExtension = readFlag(stream, "baseExtension");
    b.length_resolution = readInt(stream, "length_resolution");
    b.radial_resolution = readInt(stream, "radial_resolution");
    b.center_offset = readFloat(stream, "center_offset");
    b.center_offset_variation = readFloat(stream, "center_offset_variation");
    readSpline(b.pitch_by_parent, stream);
    readSpline(b.pitch_by_self, stream);
    readSpline(b.pitch_variation_by_self, stream);
    readSpline(b.yaw_by_self, stream);
    readSpline(b.yaw_variation_by_self, stream);
    readSpline(b.roll_by_self, stream);
    readSpline(b.roll_variation_by_self, stream);
    readSpline(b.gravity_by_self, stream);
    // No count is stored for the fronds, so the size of this array is part of the format.
    for (TreeBranchDefFrond& frond : b.fronds) {
        frond.enabled = readFlag(stream, "a frond's enabled flag");
        frond.horizontal = readFlag(stream, "a frond's horizontal flag");
        frond.width = readFloat(stream, "a frond's width");
        readSpline(frond.width_by_self, stream);
        frond.shape = readFloat(stream, "a frond's shape");
        readMaterial(frond.material, stream);
        frond.color = readColor(stream, "a frond's colour");
        frond.geometryFlag1 = readFlag(stream, "a frond's first flag");
        frond.geometryFlag2 = readFlag(stream, "a frond's second flag");
    }
    TreeBranchDefLeaves& leaves = b.leaves;
    leaves.enabled = readFlag(stream, "leaves_enabled");
    leaves.density = readInt(stream, "leaves_density");
    readSpline(leaves.density_by_self, stream);
    leaves.branch_offset = readFloat(stream, "leaves_branch_offset");
    readMaterial(leaves.material, stream);
    leaves.spacing = readFloat(stream, "leaves_spacing");
    for (int q = 0; q < 4; ++q) {
        leaves.quadrant_frequency[q] = readFloat(stream, "a quadrant frequency");
        leaves.quadrant_size[q] = readFloat(stream, "a quadrant size");
        leaves.quadrant_color[q] = readColor(stream, "a quadrant colour");
    }

    // A negative count reads as none. The bound below comes before any child is created: with
    // 1,000 bytes left, 5 children pass and 6 are refused.
    const int32_t children = readInt(stream, "the child count");
    // Mended: counts were trusted; each child needs a record's worth of bytes.
    if (children > 0 && long(children) > stream.getBytesLeft() / SmallestBranchRecord)
        throw ZylEngine::Exception("The tree's child count is larger than the data.");
    for (int32_t i = 0; i < children; ++i) {
        ZylEngine::Tools::RefPointer<TreeBranchDef> child(new TreeBranchDef());
        // The version goes down with the recursion because in version 5 each child carries its own
        // clutter block. The child joins the list only once it is fully read.
        openBranch(*child, stream, version, depth + 1);
        b.children.push_back(child);
    }
    if (version >= 5) {
        const int32_t entries = readInt(stream, "the clutter count");
        if (entries > 0 && long(entries) > stream.getBytesLeft() / SmallestClutterRecord)
            throw ZylEngine::Exception("The tree's clutter count is larger than the data.");
        for (int32_t i = 0; i < entries; ++i) {
            ZylEngine::Tools::RefPointer<TreeBranchDefClutter> entry(new TreeBranchDefClutter());
            // Clutter reads itself as key and value pairs, so a new clutter setting does not shift
            // the tree's own fields.
            entry->readStream(stream);
            b.clutter.push_back(entry);
        }
    }
}

// Writes what openBranch reads, field for field. The materials, children and clutter entries are
// dereferenced directly, so none may be null.
void TreeGenerator::saveBranch(TreeBranchDef& b, Stream& stream, int version)
{
    writeString(stream, b.name);
    writeInt(stream, b.count);
    writeInt(stream, b.count_variation);
    writeSpline(b.frequency_on_parent, stream);
    b.material->writeStream(stream);
    writeFlag(stream, b.inherit_material);
    writeColor(stream, b.color);
    writeInt(stream, b.u_repeats);
    writeInt(stream, b.v_repeats);
    writeFlag(stream, b.geometryFlag1);
    writeFlag(stream, b.geometryFlag2);
    writeFloat(stream, b.length);
    writeFloat(stream, b.length_variation);
    writeSpline(b.length_by_parent, stream);
    writeFloat(stream, b.thickness);
    writeFloat(stream, b.thickness_variation);
    writeSpline(b.thickness_by_self, stream);
    writeSpline(b.thickness_by_parent, stream);
    writeFlag(stream, b.enable_radial_flare);
    writeInt(stream, b.radial_flare_points);
    writeSpline(b.radial_flare_by_position, stream);
    writeFlag(stream, b.baseExtension);
    writeInt(stream, b.length_resolution);
    writeInt(stream, b.radial_resolution);
    writeFloat(stream, b.center_offset);
    writeFloat(stream, b.center_offset_variation);
    writeSpline(b.pitch_by_parent, stream);
    writeSpline(b.pitch_by_self, stream);
    writeSpline(b.pitch_variation_by_self, stream);
    writeSpline(b.yaw_by_self, stream);
    writeSpline(b.yaw_variation_by_self, stream);
    writeSpline(b.roll_by_self, stream);
    writeSpline(b.roll_variation_by_self, stream);
    writeSpline(b.gravity_by_self, stream);
    for (TreeBranchDefFrond& frond : b.fronds) {
        writeFlag(stream, frond.enabled);
        writeFlag(stream, frond.horizontal);
        writeFloat(stream, frond.width);
        writeSpline(frond.width_by_self, stream);
        writeFloat(stream, frond.shape);
        frond.material->writeStream(stream);
        writeColor(stream, frond.color);
        writeFlag(stream, frond.geometryFlag1);
        writeFlag(stream, frond.geometryFlag2);
    }
    writeFlag(stream, b.leaves.enabled);
    writeInt(stream, b.leaves.density);
    writeSpline(b.leaves.density_by_self, stream);
    writeFloat(stream, b.leaves.branch_offset);
    b.leaves.material->writeStream(stream);
    writeFloat(stream, b.leaves.spacing);
    for (int q = 0; q < 4; ++q) {
        writeFloat(stream, b.leaves.quadrant_frequency[q]);
        writeFloat(stream, b.leaves.quadrant_size[q]);
        writeColor(stream, b.leaves.quadrant_color[q]);
    }
    // The count comes first because openBranch checks it against the bytes left before it reads a
    // record.
    writeInt(stream, int32_t(b.children.size()));
    for (const auto& child : b.children)
        saveBranch(*child, stream, version);
    // Has to match the test in openBranch, or the reader would take clutter bytes for the next
    // sibling.
    if (version >= 5) {
        writeInt(stream, int32_t(b.clutter.size()));
        for (const auto& entry : b.clutter)
            entry->writeStream(stream);
    }
}

void TreeGenerator::_loadStream(Stream* stream, void*, bool)
{
    // The old trunk is dropped before the version is read, so a failed load leaves the default or
    // a partly filled trunk.
    clear();
    uint32_t version = 0;
    stream->readExact(&version, 4, "the tree version");
    // Refers to the same object as mTrunk, so the fields land directly in this generator's tree.
    // mScale is not part of the stream.
    ZylEngine::Tools::RefPointer<TreeBranchDef> trunk = mTrunk;
    if (version == 4)
        openVersion4Branch(*trunk, *stream);
    else if (version == 5)
        openVersion5Branch(*trunk, *stream);
    else
        throw ZylEngine::Exception("This version of tree is no longer supported.");
}

void TreeGenerator::_saveStream(Stream* stream)
{
    // The number in the header and the one passed to saveBranch must agree, since loading chooses
    // its layout by the header alone.
    const uint32_t version = 5;
    stream->writeData(&version, 4);
    saveBranch(*mTrunk, *stream, 5);
}

} // namespace ZylTrees
