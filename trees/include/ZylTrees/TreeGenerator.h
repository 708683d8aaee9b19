#pragma once

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylTrees/TreeBranchDef.h"
#include "ZylTrees/TreeMeshBuffer.h"

namespace ZylTrees {

/// Deepest nesting of branch records a generator file may hold.
constexpr int MaxBranchDepth = 32;
/// Most branches one definition may ask for per parent branch (count plus variation).
constexpr int MaxBranchCount = 1000;
/// Most branches a whole tree may grow, counting every variation at its largest.
constexpr long MaxTreeBranches = 100000;
/// Most leaves one definition may spawn, and the whole tree at its most detailed level.
constexpr int MaxLeafDensity = 2000;
constexpr long MaxTreeLeaves = 4000;
/// Most points around a flared trunk.
constexpr int MaxFlarePoints = 360;

/// The editable description of one procedural tree and its file.
class TreeGenerator : public ZylEngine::Base::Resource {
public:
    TreeGenerator();
    TreeGenerator(const TreeGenerator& other);
    TreeGenerator& operator=(const TreeGenerator& other);
    ~TreeGenerator() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);

    std::string getClassName() const override { return "TreeGenerator"; }
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override;
    void _saveStream(ZylEngine::Base::Stream* stream) override;

    /// A fresh trunk named "Trunk" with the trunk defaults.
    void clear();
    TreeBranchDef* getTrunk() const { return mTrunk.get(); }
    void setScale(float scale) { mScale = scale; }
    float getScale() const { return mScale; }
    TreeBranchDef* deleteTreeBranch(TreeBranchDef* target);

    /// Generates the tree at one level of detail (0 or 1) into the mesh buffer. The values are
    /// checked first (checkGenerationValues), before anything is allocated.
    void generate(TreeMeshBuffer& buffer, ZylEngine::Math::AABB& bounds, int lod, int seed);
    /// Throws a ZylEngine::Exception naming the branch and value when a value cannot make a tree:
    /// negative counts or densities, a branch whose rings pass 65,536 vertices, flare points
    /// above MaxFlarePoints, or counts and densities past the tree limits above.
    void checkGenerationValues() const;

private:
    void readSpline(ZylEngine::Math::Spline2& spline, const ZylEngine::Base::Stream& stream);
    void writeSpline(const ZylEngine::Math::Spline2& spline, ZylEngine::Base::Stream& stream);
    void openVersion4Branch(TreeBranchDef& branch, const ZylEngine::Base::Stream& stream);
    void openVersion5Branch(TreeBranchDef& branch, const ZylEngine::Base::Stream& stream);
    void openBranch(TreeBranchDef& branch, const ZylEngine::Base::Stream& stream, int version, int depth);
    void saveBranch(TreeBranchDef& branch, ZylEngine::Base::Stream& stream, int version = 5);

    float mScale = 5.0f;
    ZylEngine::Tools::RefPointer<TreeBranchDef> mTrunk;
};

} // namespace ZylTrees
