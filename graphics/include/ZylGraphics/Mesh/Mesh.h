#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Math/Vector4.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Mesh/MeshLOD.h"

namespace ZylGraphics {

/// A mesh resource: levels of detail, LOD 0 first, read from a ".mesh" file (magic "1DBO",
/// then sections "MESH", "MESH2", "MESH4", "MESH5", "SKELETON", "ANIMATION") and written
/// back as "MESH5" sections only.
class Mesh : public ZylEngine::Base::Resource {
public:
    using LODList = std::vector<ZylEngine::Tools::RefPointer<MeshLOD>>;

    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh() override;

    /// Class-factory creator; the values are not read.
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    std::string getClassName() const override { return "Mesh"; }
    /// Nothing: the file is parsed on the main thread by `_finalize`.
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override {}
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override;
    void _saveStream(ZylEngine::Base::Stream* stream) override;

    int getLODCount() const { return int(mLODs.size()); }
    const LODList& getLODList() const { return mLODs; }
    /// The LOD at index; outside 0 .. count - 1 the last one, null when there is none.
    MeshLOD* getLOD(int index) const;
    void addLOD(MeshLOD* lod) { mLODs.emplace_back(lod); }
    void clear() { mLODs.clear(); }

    /// Texture-space edges of every LOD. Without unique the list is replaced; with it the
    /// lines are appended unless an equal (or reversed) line is already there.
    void getUVLineList(std::vector<ZylEngine::Math::Vector4>& lines, bool unique) const;

private:
    LODList mLODs;
};

} // namespace ZylGraphics
