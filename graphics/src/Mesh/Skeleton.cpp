/*
 * Keeps an ordered list of bones and a parallel palette of skin matrices, reads and writes them as
 * a stream, and draws the bones as coloured lines. Loading and cloning both go through addBone,
 * which demands that a parent is already in the list; the pass that flags descendants relies on
 * that order. The palette and the line geometry are snapshots: buildMatrixPalette and
 * buildRenderOp have to run again after bones move, and buildRenderOp has to run before render has
 * anything to draw.
 */
#include "ZylGraphics/Mesh/Skeleton.h"

#include <unordered_map>
#include <vector>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Color.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylGraphics {

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;

namespace {

// Three floats of position, four of rotation, three of scale and one of length.
constexpr long BoneRecordFloats = 11;
/// Two empty names and the eleven floats.
constexpr long MinimumBoneRecordSize = 8 + BoneRecordFloats * 4;
// Three position floats take 12 bytes and four colour floats take 16, giving 28.
constexpr int BoneVertexSize = 28;
// Four ring corners with two lines each, plus one marker line, make nine lines of two vertices.
// This must match what addBoneToRenderOp writes.
constexpr int VerticesPerBone = 18;

// Drops everything but ASCII letters, digits and spaces, so "Arm_L" becomes "ArmL". Names that
// differ only in dropped characters become equal, and a name made up solely of them becomes empty.
std::string filterName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
            out.push_back(c);
    return out;
}

} // namespace

Skeleton::Skeleton()
{
    addRenderFlag("geometry");
    buildVertexDeclaration();
}

Skeleton::~Skeleton() = default;

void Skeleton::begin(unsigned count)
{
    mMatrixPalette.clear();
    mBones.clear();
    mBones.reserve(count);
    mMatrixPalette.reserve(count);
}

void Skeleton::clear()
{
    mBones.clear();
    mMatrixPalette.clear();
}

// A negative parentIndex makes a root bone. Any other value must point at a bone already added,
// which is what keeps parents ahead of their children.
void Skeleton::addBone(int parentIndex, const std::string& name, const Vector3& position,
                       const Quaternion& orientation, const Vector3& scale, float length)
{
    Bone* parent = nullptr;
    if (parentIndex >= 0) {
        if (size_t(parentIndex) >= mBones.size())
            throw ZylEngine::Exception("Parent bone must be added first");
        // The list holds pointers to bones, so this address stays valid when the vector grows.
        parent = mBones[size_t(parentIndex)].get();
    }
    // The size before insertion serves as the new bone's index: the first bone gets 0, the next 1.
    mBones.emplace_back(new Bone(this, parent, int(mBones.size()), name, position, orientation, scale, length));
    mMatrixPalette.emplace_back(true);
}

// Returns the first bone with exactly this name, or null. Names loaded by readStream were
// filtered, so the search text must be in filtered form to match them.
Bone* Skeleton::findBone(const std::string& name) const
{
    for (const auto& bone : mBones)
        if (bone->getName() == name)
            return bone.get();
    return nullptr;
}

Bone& Skeleton::getBone(unsigned index) const
{
    if (index >= mBones.size())
        throw ZylEngine::Exception("Invalid bone index");
    return *mBones[index];
}

// Replaces the current bones with those in the stream. An exception part of the way through leaves
// the bones read up to then in place.
void Skeleton::readStream(const ZylEngine::Base::Stream& stream)
{
    clear();
    int count = 0;
    ZylEngine::ReadStream(stream, count);
    // Every record takes at least its two name lengths and eleven floats.
    if (count < 0 || long(count) > stream.getBytesLeft() / MinimumBoneRecordSize)
        throw ZylEngine::Exception("Invalid bone count in skeleton stream");
    // The smallest record is 52 bytes, so 104 remaining bytes admit a count of 2 at most. That
    // check keeps a corrupt count from reserving huge amounts of memory here.
    mBones.reserve(size_t(count));
    mMatrixPalette.reserve(size_t(count));

    // Mended: each parent was found by scanning every bone read so far, so a long chain cost
    // the square of its length; names map to the first bone of that name, as the scan found.
    std::unordered_map<std::string, int> indexByName;
    indexByName.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        std::string name;
        std::string parentName;
        ZylEngine::ReadStream(stream, name);
        ZylEngine::ReadStream(stream, parentName);
        // Both names go through the same filter, otherwise a child could not find a parent whose
        // name had lost characters.
        name = filterName(name);
        parentName = filterName(parentName);

        // An empty parent name leaves -1, which addBone takes as a root.
        int parentIndex = -1;
        if (!parentName.empty()) {
            // The map holds just the bones read before this one, so a parent that comes later in
            // the stream, or a bone naming itself without an earlier namesake, is rejected.
            const auto parent = indexByName.find(parentName);
            if (parent == indexByName.end())
                throw ZylEngine::Exception("Invalid parent bone ID in skeleton: " + parentName);
            parentIndex = parent->second;
        }

        float values[BoneRecordFloats];
        if (stream.getBytesLeft() < long(sizeof(values)))
            throw ZylEngine::Exception("Invalid skeleton stream: data ends early");
        stream.readExact(values, long(sizeof(values)), "a bone record");
        addBone(parentIndex, name, Vector3(values[0], values[1], values[2]),
                Quaternion(values[3], values[4], values[5], values[6]), Vector3(values[7], values[8], values[9]),
                values[10]);
        // emplace leaves an existing entry alone, so a repeated name keeps pointing at its first
        // bone.
        indexByName.emplace(mBones.back()->getName(), int(mBones.size()) - 1);
    }
}

// Mirrors the record layout of readStream. Parents are saved by name rather than index, so names
// must be unique after filtering for the hierarchy to survive a round trip.
void Skeleton::writeStream(ZylEngine::Base::Stream& stream) const
{
    ZylEngine::WriteStream(stream, int(mBones.size()));
    for (const auto& bone : mBones) {
        ZylEngine::WriteStream(stream, bone->getName());
        const Bone* parent = bone->getParent();
        ZylEngine::WriteStream(stream, parent ? parent->getName() : std::string());
        const Vector3& p = bone->getPosePosition();
        const Quaternion& q = bone->getPoseRotation();
        const Vector3& s = bone->getPoseScale();
        // The order must agree with the indices readStream uses: 0 to 2 position, 3 to 6 rotation,
        // 7 to 9 scale, 10 length.
        const float values[BoneRecordFloats] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z, bone->getLength()};
        stream.writeData(values, long(sizeof(values)));
    }
}

void Skeleton::clone(Skeleton& target) const
{
    // Without this return, begin would empty the very list that is about to be copied.
    if (&target == this)
        return;
    target.begin(unsigned(mBones.size()));
    for (const auto& bone : mBones) {
        const Bone* parent = bone->getParent();
        // Parents are passed by ID, so bones that share a name keep their own parents in the copy.
        target.addBone(parent ? parent->getID() : -1, bone->getName(), bone->getPosePosition(),
                       bone->getPoseRotation(), bone->getPoseScale(), bone->getLength());
    }
    target.mMaterial = mMaterial;
}

void Skeleton::buildMatrixPalette()
{
    // The palette grows with addBone, so it always has one entry per bone.
    for (size_t i = 0; i < mBones.size(); ++i)
        mMatrixPalette[i] = mBones[i]->getSkinMatrix();
}

// Gives null for a skeleton without bones. The matrices date from the last buildMatrixPalette, and
// the pointer must not be kept across addBone, begin or clear, which change the vector.
const Matrix* Skeleton::getMatrixPalette() const
{
    return mMatrixPalette.empty() ? nullptr : mMatrixPalette.data();
}

// Marks the descendants of parentID but not that bone itself. With parents 0 for bones 1 and 2,
// and 1 for bone 3, a call with 1 flags bone 3 alone.
void Skeleton::flagChildBonesSkinMatrixDirty(int parentID)
{
    // Parents always come before their children, so one pass in order reaches every bone below
    // parentID (a recursion per level overflowed the stack on a long chain, and cost N^2).
    if (parentID < 0 || size_t(parentID) >= mBones.size())
        return;
    std::vector<char> below(mBones.size(), 0);
    below[size_t(parentID)] = 1;
    for (size_t i = size_t(parentID) + 1; i < mBones.size(); ++i) {
        Bone& bone = *mBones[i];
        const Bone* parent = bone.getParent();
        if (parent && below[size_t(parent->getID())]) {
            below[i] = 1;
            bone.mSkinMatrixDirty = true;
            bone.mMatrixDirty = true;
        }
    }
}

void Skeleton::resetPose()
{
    for (const auto& bone : mBones) {
        bone->setSkinPosition(Vector3(0.0f, 0.0f, 0.0f));
        // Components run x, y, z, w, so this is the identity rotation.
        bone->setSkinRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
        bone->setSkinScale(Vector3(1.0f, 1.0f, 1.0f));
    }
}

void Skeleton::buildVertexDeclaration()
{
    Renderer* renderer = Renderer::Get();
    // Without a renderer the declaration stays null, and buildRenderOp falls back on
    // BoneVertexSize.
    VertexDeclaration* declaration = renderer ? renderer->createVertexDeclaration() : nullptr;
    mVertexDeclaration = declaration;
    if (!declaration)
        return;
    declaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
    declaration->addComponent(0, SemanticColor, ComponentFloat4, 12, 0);
}

// Bakes the current bone matrices and selection colours into a new vertex buffer. With no bones
// the vertex count is 0 and no buffer is made.
void Skeleton::buildRenderOp()
{
    mBounds.reset();
    const int count = int(mBones.size());
    if (count > 0) {
        const int vertexSize = mVertexDeclaration ? mVertexDeclaration->getVertexSize() : BoneVertexSize;
        mVertexBuffer = BufferManager::Get().createVertexBuffer(vertexSize, VerticesPerBone * count, 1);
        mVertexBuffer->lockStream(LockDiscard);
        for (const auto& bone : mBones)
            addBoneToRenderOp(*bone, mVertexBuffer.get());
        mVertexBuffer->unlockStream();
    }
    mRenderOp = RenderOp();
    mRenderOp.indexed = false;
    mRenderOp.vertexStart = 0;
    mRenderOp.vertexCount = VerticesPerBone * count;
    mRenderOp.primitiveType = PrimitiveLineList;
    // mBounds has just been rebuilt, so the owning node has to work out its own bounds again.
    if (SceneNode* owner = getOwner())
        owner->flagBoundsDirty();
}

// Draws a bone along its local z axis as a thin double pyramid. For length 2 the four corners sit
// 0.3 off the axis at z 0.5, and the tip is at z 2.
void Skeleton::addBoneToRenderOp(Bone& bone, VertexBuffer* buffer)
{
    const Matrix& m = bone.getMatrix();
    const float l = bone.getLength();
    const ZylEngine::Math::Color colour = bone.getSelected() ? ZylEngine::Math::Color(0.61f, 0.34f, 1.0f, 1.0f)
                                                             : ZylEngine::Math::Color(0.6f, 0.6f, 0.6f, 1.0f);
    mBounds.extend(m.transform(Vector3(0.0f, 0.0f, 0.0f)));
    mBounds.extend(m.transform(Vector3(0.0f, 0.0f, l)));

    const Vector3 base(0.0f, 0.0f, 0.0f);
    const Vector3 tip(0.0f, 0.0f, l);
    const Vector3 ring[4] = {Vector3(0.15f * l, 0.0f, 0.25f * l), Vector3(-0.15f * l, 0.0f, 0.25f * l),
                             Vector3(0.0f, 0.15f * l, 0.25f * l), Vector3(0.0f, -0.15f * l, 0.25f * l)};
    // Position then colour, twice, follows the vertex declaration; the two vertices form one entry
    // of the line list.
    auto line = [&](const Vector3& a, const Vector3& b) {
        buffer->writeVector3(m.transform(a));
        buffer->writeColor(colour);
        buffer->writeVector3(m.transform(b));
        buffer->writeColor(colour);
    };
    for (const Vector3& corner : ring) {
        line(base, corner);
        line(corner, tip);
    }
    // The ring looks alike from several sides, so this extra line along local y shows how the bone
    // is rolled.
    line(base, Vector3(0.0f, 0.25f * l, 0.0f));
}

void Skeleton::render(Renderer& renderer, Camera& camera)
{
    if (!getVisible())
        return;
    renderer.setVertexDeclaration(mVertexDeclaration.get());
    renderer.setInstanceBuffer(nullptr);
    renderer.setVertexBuffer(mVertexBuffer.get());
    renderer.setIndexBuffer(nullptr);
    renderer.setMaterial(mMaterial.get());
    renderer.render(mRenderOp);
}

} // namespace ZylGraphics
