#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylEngine::Tools {
class Animation;
}

/// Writes ".mesh" files in every section kind the engine reads. It works on plain data and
/// writes exactly the counts and bytes it is given, so tests can also build damaged files.
namespace ZylMeshWriter {

using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;

inline constexpr uint32_t MeshFileMagic = 0x4F424431;

enum class SectionKind { Mesh1, Mesh2, Mesh4, Mesh5 };

/// Section name ("MESH", "MESH2", "MESH4", "MESH5") and body tag of a kind.
const char* sectionName(SectionKind kind);
uint32_t sectionTag(SectionKind kind);

// Vertex component codes as stored in the file.
enum Semantic : uint32_t { Position = 0, TexCoord = 1, Normal = 2, Binormal = 3, Tangent = 4, Colour = 5,
                           BlendWeights = 6, BlendIndices = 7 };
enum ComponentType : uint32_t { Float1 = 0, Float2 = 1, Float3 = 2, Float4 = 3, Short4 = 7 };

struct Component {
    uint32_t stream = 0;
    uint32_t offset = 0;
    uint32_t semantic = Position;
    uint32_t type = Float3;
    uint32_t usageIndex = 0;
};

struct Submesh {
    int32_t vertexStart = 0;
    int32_t vertexCount = 0;
    int32_t indexStart = 0;
    int32_t indexCount = 0;
    int32_t subMaterial = 0;
    bool indexed = true;
};

/// Parts of the fixed "MESH" layout after the position, in file order.
struct Mesh1Layout {
    bool texCoord = false;      // two floats
    bool normal = false;        // three floats
    bool texCoord3 = false;     // three floats, set 2
    bool texCoord4Pair = false; // two times four floats, sets 3 and 4
};

struct Bone {
    std::string name;
    std::string parent; // empty for a root
    Vector3 position{0.0f, 0.0f, 0.0f};
    Quaternion orientation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 scale{1.0f, 1.0f, 1.0f};
    float length = 1.0f;
};

struct MorphVertex {
    int32_t index = 0;
    Vector3 positionMinus{0.0f, 0.0f, 0.0f};
    Vector3 normalMinus{0.0f, 0.0f, 0.0f};
    Vector3 positionPlus{0.0f, 0.0f, 0.0f};
    Vector3 normalPlus{0.0f, 0.0f, 0.0f};
};

struct Morph {
    std::string name;
    std::vector<MorphVertex> vertices;
};

/// A named animation as the bytes of its "ANIMATION_V1" stream.
struct NamedAnimation {
    std::string name;
    std::vector<uint8_t> stream;
};

struct LevelOfDetail {
    Vector3 boundsMin{0.0f, 0.0f, 0.0f};
    Vector3 boundsMax{0.0f, 0.0f, 0.0f};
    Vector3 sphereCenter{0.0f, 0.0f, 0.0f};
    float sphereRadius = 0.0f;
    std::vector<Submesh> submeshes;

    /// The component list ("MESH2", "MESH4", "MESH5"); "MESH" uses mesh1Layout instead.
    std::vector<Component> components;
    Mesh1Layout mesh1Layout;

    int32_t vertexCount = 0;
    /// Raw interleaved vertices, written as they are.
    std::vector<uint8_t> vertices;

    /// 0: 16-bit, otherwise 32-bit; negative: no index part ("MESH5" only).
    int32_t indexType = 0;
    std::vector<uint32_t> indices;
    /// When set, written as the index count instead of the number of indices.
    std::optional<int32_t> indexCountField;

    /// "MESH4" and "MESH5": the embedded skeleton, animations and (MESH5) morphs.
    bool hasSkeleton = false;
    std::vector<Bone> bones;
    std::vector<NamedAnimation> animations;
    std::vector<Morph> morphs;
};

/// Vertex size of the components (the sum of their sizes) and of a fixed "MESH" layout.
uint32_t componentSize(uint32_t type);
uint32_t vertexSize(const std::vector<Component>& components);
uint32_t vertexSize(const Mesh1Layout& layout);

/// The component list equal to a fixed "MESH" layout.
std::vector<Component> componentsOf(const Mesh1Layout& layout);

std::vector<uint8_t> writeBody(SectionKind kind, const LevelOfDetail& lod);
std::vector<uint8_t> writeSkeleton(const std::vector<Bone>& bones);
/// An "ANIMATION" section body: the count, then name and stream per animation.
std::vector<uint8_t> writeAnimationList(const std::vector<NamedAnimation>& animations);
std::vector<uint8_t> animationBytes(const ZylEngine::Tools::Animation& animation);

/// A whole file: the magic number, then sections in the order they are added.
class MeshFile {
public:
    // Out of line: inlined into a caller, the byte list made g++ 12 warn falsely
    // (-Wmaybe-uninitialized, -Wstringop-overflow) in Release builds.
    MeshFile();
    void addLOD(SectionKind kind, const LevelOfDetail& lod);
    void addSkeleton(const std::vector<Bone>& bones);
    void addAnimations(const std::vector<NamedAnimation>& animations);
    void addSection(const std::string& name, const std::vector<uint8_t>& body);

    const std::vector<uint8_t>& bytes() const { return mBytes; }
    /// Throws std::runtime_error when the file cannot be written.
    void save(const std::string& path) const;

private:
    std::vector<uint8_t> mBytes;
};

/// Shapes. Vertices are position (3 floats), texture coordinate (2) and normal (3), 32 bytes,
/// the layout "MESH" calls texture coordinate + normal; one indexed submesh; exact bounds.
LevelOfDetail makeCube(float size = 1.0f, int32_t indexType = 0);
LevelOfDetail makePlane(float size = 1.0f, int32_t indexType = 0);

/// The shape with four blend weights (1, 0, 0, 0) and four 16-bit bone indices (bone, 0, 0, 0)
/// after its 32 bytes: 56-byte vertices, all skinned to one bone.
LevelOfDetail makeSkinned(const LevelOfDetail& shape, int16_t bone);
/// The bones of the sample character: Root, Spine on Root, Head on Spine (turned about Z).
std::vector<Bone> characterBones();

/// Sets the bounds to the box around the positions and the sphere around the box.
void computeBounds(LevelOfDetail& lod);

} // namespace ZylMeshWriter
