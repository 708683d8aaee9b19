#pragma once

// The character media, made from tables in code: the veskari humanoid (skeleton, its fifteen
// animations, the skinned part meshes with their morphs), the preview-scene meshes, the texture
// layers painted in the body's UV atlas and the platform texture. Every output is a pure
// function of these tables, so the same tool writes the same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "ZylMeshWriter/MeshWriter.h"

namespace CharacterMedia {

using ZylMeshWriter::Quaternion;
using ZylMeshWriter::Vector3;

/// One row of the skeleton table.
struct JointRow {
    const char* name;
    const char* parent; // "" for the root
    Vector3 joint;      // model-space joint position in the bind pose
};

/// The 33 bones in stream order (parents first).
const std::vector<JointRow>& jointTable();
/// The skeleton as the mesh writer stores it: pose positions relative to the parent joint,
/// identity orientations, scale 1.
std::vector<ZylMeshWriter::Bone> skeletonBones();
int boneIndex(const std::string& name);

/// How an animation layer is meant to be mixed.
enum class LayerKind { Base, Gesture, Fidget };

struct AnimationRow {
    const char* name;
    float length;
    LayerKind kind;
    std::vector<std::string> bones; // keyed bones; empty for a base animation (every bone)
};

/// The fifteen animations with their lengths and the bones each keys.
const std::vector<AnimationRow>& animationTable();
/// The bones that get a "Position" channel in base animations (Root, Hips, Chest).
const std::vector<std::string>& positionBones();

/// The morphs and the part meshes that carry them.
struct MorphRow {
    const char* name;
    std::vector<std::string> meshes; // part names without ".mesh"
};
const std::vector<MorphRow>& morphTable();

/// The part meshes of the character, written under characters/veskari/meshes/.
const std::vector<std::string>& partNames();

/// Skinned vertex layout: position, normal, texture coordinate, four blend weights and four
/// 16-bit blend indices (56 bytes).
std::vector<ZylMeshWriter::Component> skinnedLayout();
inline constexpr uint32_t SkinnedVertexSize = 56;
/// Static layout: position, normal, texture coordinate (32 bytes).
std::vector<ZylMeshWriter::Component> staticLayout();
inline constexpr uint32_t StaticVertexSize = 32;

/// The fifteen animations as "ANIMATION_V1" streams, in table order.
std::vector<ZylMeshWriter::NamedAnimation> buildAnimations();

/// The LOD of skeleton.mesh: one small skinned triangle, the skeleton and every animation.
ZylMeshWriter::LevelOfDetail buildSkeletonLOD();
/// A part mesh ("body_female", "eyes", …) with the embedded skeleton and its morphs.
ZylMeshWriter::LevelOfDetail buildPartLOD(const std::string& part);
/// The body of a clothes part's sex cut to the outlines of those clothes, not pushed out: the
/// skin the clothes must hide in every pose and build (covered), or the rest of the body, the
/// bare skin that may pass in front of them; with the Build and Belly morphs the clothes carry
/// (for checking them; not written to the media).
ZylMeshWriter::LevelOfDetail buildCoveredBodyLOD(const std::string& clothesPart, bool covered = true);
/// Static preview meshes: "character_platform", "tovvi", "malquo".
ZylMeshWriter::LevelOfDetail buildStaticLOD(const std::string& name);

/// Refuses a skinned level whose vertices break the layout's promises: blend weights that are
/// negative or do not sum to 1, a blend index outside a skeleton of boneCount bones, an index
/// outside the vertices. Throws std::runtime_error naming the mesh and the first bad vertex.
void checkSkinnedLOD(const ZylMeshWriter::LevelOfDetail& lod, int boneCount, const std::string& meshName);

/// An RGBA8 picture, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

/// The texture layers, by file name under characters/veskari/textures/.
const std::vector<std::string>& textureNames();
Picture paintTexture(const std::string& name);
/// The platform texture (round, translucent rim).
Picture paintPlatformTexture();

std::vector<uint8_t> encodePNG(const Picture& picture);
/// An uncompressed A8R8G8B8 DDS file of one level.
std::vector<uint8_t> encodeDDS(const Picture& picture);

/// Writes every file under outputFolder (the layout of the media tree) and answers the
/// relative paths written, in order.
std::vector<std::string> writeAll(const std::string& outputFolder);

} // namespace CharacterMedia
