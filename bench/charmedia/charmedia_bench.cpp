// Generation time of the character media. "All" writes every file into a temporary folder as the
// build does; the others build one kind in memory (no file writes). These are single-sided
// figures. Untimed after every run, what was made is checked: "All" must have written every file
// it names, not empty, and each texture layer read back from its file (decoded by libpng) must
// hold the pattern the layer is meant to carry; the painted layers must hold the same, and an
// encoded layer must decode to the picture it was made from; the skeleton's and the parts' mesh
// files, read back through the engine's mesh reader, must hold the skeleton, animations and
// morphs of the character's tables and whole skinned surfaces inside the character's box; the
// vertices moved by BM_CharacterVertices must be, one by one, those worked out apart in double
// precision from the same vertex bytes and bone matrices. A wrong result stops the benchmark
// and the program exits with status 1.
#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "../support/Check.h"

#include "BodyAtlas.h"
#include "CharacterMedia.h"
#include "RecordingRenderer.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Mesh/Skeleton.h"

namespace {

namespace Atlas = CharacterMedia::BodyAtlas;

constexpr int LayerSize = 512;

/// An RGBA8 picture decoded by libpng, or an empty one with `error` set.
CharacterMedia::Picture decodePNG(const void* bytes, size_t size, std::string& error)
{
    CharacterMedia::Picture picture;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size)) {
        error = image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        error = image.message;
        return {};
    }
    return picture;
}

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Pixels of an atlas rectangle (the pixel centres inside it).
struct PixelBox {
    int x0, y0, x1, y1;
};

PixelBox pixels(const Atlas::Rect& rect)
{
    const auto first = [](float a) { return int(std::ceil(a * LayerSize - 0.5f)); };
    return {first(rect.u0), first(rect.v0), first(rect.u1), first(rect.v1)};
}

/// The value (0 to 255) of a layer's pattern at a pixel: the alpha of a mask, the grey of a tinted layer.
struct LayerView {
    const CharacterMedia::Picture& picture;
    bool mask;
    int at(int x, int y) const { return picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4 + (mask ? 3 : 0)]; }
    /// The smallest and the largest value over a box.
    std::pair<int, int> range(const PixelBox& box) const
    {
        int low = 255, high = 0;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x) {
                low = std::min(low, at(x, y));
                high = std::max(high, at(x, y));
            }
        return {low, high};
    }
};

/// "" when the picture holds the pattern the layer `name` is meant to carry, else what is wrong.
/// Masks carry their shape in alpha, tinted layers are opaque and grey (the layer test's rule);
/// every layer varies, and each is held to the parts of the body atlas it paints
/// and leaves bare, and to the shapes of the eye's front projection.
std::string wrongLayer(const std::string& name, const CharacterMedia::Picture& picture)
{
    const bool mask = name.rfind("markings_", 0) == 0 || name == "underside.png" || name == "iris.png";
    if (picture.width != LayerSize || picture.height != LayerSize ||
        picture.rgba.size() != size_t(LayerSize) * LayerSize * 4)
        return name + " is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", not 512 x 512";
    // The iris's mask is tinted by its rays, grey; the other masks are white.
    const bool white = mask && name != "iris.png";
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        const uint8_t* p = &picture.rgba[i];
        const bool grey = p[0] == p[1] && p[1] == p[2];
        const bool fine = white ? grey && p[0] == 255 : grey && (mask || p[3] == 255);
        if (!fine)
            return name + ": pixel " + std::to_string(i / 4) + " is not " +
                   (white ? "white (a mask carries its shape in alpha)" : mask ? "grey" : "opaque grey");
    }
    const LayerView layer{picture, mask};
    const auto [lowest, highest] = layer.range({0, 0, LayerSize, LayerSize});
    if (highest - lowest < 26)
        return name + " has no pattern: its " + (mask ? "alpha" : "grey") + " lies in " + std::to_string(lowest) +
               " to " + std::to_string(highest);

    struct Part {
        const char* what;
        const Atlas::Rect& rect;
    };
    // A part the layer leaves bare (0 all over) or paints fully somewhere (above 200).
    const auto bare = [&](std::initializer_list<Part> parts) -> std::string {
        for (const Part& part : parts)
            if (const int high = layer.range(pixels(part.rect)).second; high != 0)
                return name + " paints the " + part.what + ", which it leaves bare (up to " + std::to_string(high) + ")";
        return {};
    };
    const auto painted = [&](std::initializer_list<Part> parts) -> std::string {
        for (const Part& part : parts)
            if (const int high = layer.range(pixels(part.rect)).second; high <= 200)
                return name + " does not paint the " + part.what + " (at most " + std::to_string(high) + ")";
        return {};
    };
    const Part torso{"torso", Atlas::Torso}, head{"head", Atlas::Head}, arm{"arm", Atlas::Arm}, leg{"leg", Atlas::Leg},
        tail{"tail", Atlas::Tail}, ear{"ear", Atlas::Ear}, foot{"foot", Atlas::Foot}, muzzle{"muzzle", Atlas::Muzzle};
    // A pixel at a distance `r` (of the eye's radius, 0.45 of the picture) from the centre of the
    // eye's front projection, at the given angle.
    const auto eyePixel = [&](float r, float angle) {
        const float u = 0.5f + r * 0.45f * std::cos(angle), v = 0.5f + r * 0.45f * std::sin(angle);
        return layer.at(int(u * LayerSize), int(v * LayerSize));
    };
    const auto ring = [&](float r, int low, int high, const char* what) -> std::string {
        for (int k = 0; k < 8; ++k) {
            const int value = eyePixel(r, float(k) * 0.785398f + 0.1f);
            if (value < low || value > high)
                return name + ": the " + what + " holds " + std::to_string(value) + ", not " + std::to_string(low) +
                       " to " + std::to_string(high);
        }
        return {};
    };
    std::string wrong;
    if (name == "underside.png") {
        // The light underside: belly and chest, chin, the underside of the limbs and tail; none on legs and feet.
        if (wrong = bare({leg, foot}); wrong.empty())
            wrong = painted({torso, head, muzzle, tail});
    } else if (name == "markings_stripes.png") {
        if (wrong = bare({ear, foot, muzzle}); wrong.empty())
            wrong = painted({torso, leg, arm, tail});
    } else if (name == "markings_spots.png") {
        if (wrong = bare({head, ear, foot, muzzle}); wrong.empty())
            wrong = painted({torso, leg, arm, tail});
    } else if (name == "markings_points.png") {
        // The dark extremities: the feet whole, the ear tips, hands, shins, tail tip; never the torso or head.
        if (const auto [low, high] = layer.range(pixels(Atlas::Foot)); low != 255)
            wrong = name + " leaves part of the feet out (down to " + std::to_string(low) + ")";
        else if (wrong = bare({torso, head}); wrong.empty())
            wrong = painted({ear, arm, leg, tail});
    } else if (name == "eye_base.png") {
        // White (0.95), a grey iris disc (0.55 with faint rays) and a dark pupil (0.05).
        if (wrong = ring(0.08f, 12, 14, "pupil"); wrong.empty())
            if (wrong = ring(0.3f, 125, 156, "iris disc"); wrong.empty())
                wrong = ring(0.8f, 241, 243, "white of the eye");
    } else if (name == "iris.png") {
        // The iris ring between the pupil (r 0.18) and the white (r 0.42), clear inside and outside.
        if (wrong = ring(0.08f, 0, 0, "pupil"); wrong.empty())
            if (wrong = ring(0.3f, 255, 255, "iris ring"); wrong.empty())
                wrong = ring(0.8f, 0, 0, "white of the eye");
    }
    return wrong;
}

/// "" when writeAll wrote every file it names, none empty, and every texture layer's file
/// decodes to its layer's pattern; else what is wrong.
std::string wrongFiles(const std::filesystem::path& folder, const std::vector<std::string>& written)
{
    if (written.empty())
        return "writeAll named no file";
    size_t layers = 0;
    for (const auto& name : written) {
        std::error_code error;
        const std::filesystem::path path = folder / name;
        if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) == 0 || error)
            return "writeAll named " + path.string() + ", which is missing or empty";
        const std::string layer = path.filename().string();
        const auto& names = CharacterMedia::textureNames();
        if (path.parent_path().filename() != "textures" || std::find(names.begin(), names.end(), layer) == names.end())
            continue;
        ++layers;
        std::string failure;
        const std::vector<uint8_t> bytes = readFile(path);
        const CharacterMedia::Picture picture = decodePNG(bytes.data(), bytes.size(), failure);
        if (!failure.empty())
            return path.string() + " does not decode: " + failure;
        if (std::string wrong = wrongLayer(layer, picture); !wrong.empty())
            return path.string() + ": " + wrong;
    }
    if (layers != CharacterMedia::textureNames().size())
        return ZylBench::unexpected("texture layers written", layers, CharacterMedia::textureNames().size());
    return {};
}

// ---- The mesh files, read back as the game reads them ----

using MeshPointer = ZylEngine::Tools::RefPointer<ZylGraphics::Mesh>;
using ZylEngine::Math::Vector3;

/// The bytes read through the engine's mesh reader, which the game loads its .mesh files with
/// (its buffers are the recording renderer's, which keep what is written to them); null, with
/// the reader's refusal in `error`, when it refuses them.
MeshPointer readMesh(const std::vector<uint8_t>& bytes, std::string& error)
{
    MeshPointer mesh(new ZylGraphics::Mesh());
    ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
    try {
        mesh->_finalize(&stream, nullptr);
    } catch (const ZylEngine::Exception& e) {
        error = "the mesh reader refuses it: " + e.getMessage();
        return MeshPointer();
    }
    if (mesh->getLODCount() != 1) {
        error = ZylBench::unexpected("levels of detail", mesh->getLODCount(), 1);
        return MeshPointer();
    }
    return mesh;
}

std::string text(const Vector3& v)
{
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

bool near(const Vector3& a, const Vector3& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

/// "" when the skeleton is the character's: the joint table's bones in its order, each under
/// its parent and at rest where its joint is (not turned, scale 1); else what is wrong.
std::string wrongSkeleton(const ZylGraphics::Skeleton* skeleton)
{
    const auto& table = CharacterMedia::jointTable();
    if (!skeleton)
        return "it carries no skeleton";
    if (skeleton->getBoneCount() != table.size())
        return ZylBench::unexpected("bones", skeleton->getBoneCount(), table.size());
    std::vector<Vector3> joints; // model space, at rest
    for (unsigned i = 0; i < table.size(); ++i) {
        const ZylGraphics::Bone& bone = skeleton->getBone(i);
        const CharacterMedia::JointRow& row = table[i];
        const std::string what = "bone " + std::to_string(i) + " (" + row.name + ")";
        if (bone.getName() != row.name)
            return what + " is named " + bone.getName();
        const ZylGraphics::Bone* parent = bone.getParent();
        const std::string parentName = parent ? parent->getName() : "";
        if (parentName != row.parent || (parent && unsigned(parent->getID()) >= i))
            return what + " hangs from \"" + parentName + "\", not \"" + row.parent + "\"";
        const ZylEngine::Math::Quaternion& q = bone.getPoseRotation();
        if (std::fabs(q.x) > 1e-6f || std::fabs(q.y) > 1e-6f || std::fabs(q.z) > 1e-6f || std::fabs(q.w - 1) > 1e-6f)
            return what + " is turned at rest";
        if (!near(bone.getPoseScale(), Vector3(1, 1, 1), 1e-6f))
            return what + " is scaled " + text(bone.getPoseScale()) + " at rest";
        joints.push_back((parent ? joints[size_t(parent->getID())] : Vector3(0, 0, 0)) + bone.getPosePosition());
        const Vector3 expected(row.joint.x, row.joint.y, row.joint.z);
        if (!near(joints.back(), expected, 1e-4f))
            return what + " rests at " + text(joints.back()) + ", not at its joint " + text(expected);
    }
    return {};
}

/// The smaller and the larger of each coordinate.
Vector3 lower(const Vector3& a, const Vector3& b)
{
    return Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

Vector3 upper(const Vector3& a, const Vector3& b)
{
    return Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

/// The box the character stands in: round its joints, widened by Reach for the flesh past the
/// outermost ones (the fingers past the hands, the ears' tips, the muzzle, the tail's tip), and
/// down to the ground the feet stand on (y = 0).
struct Extent {
    Vector3 low, high;
};

Extent characterExtent()
{
    constexpr float Reach = 8.0f;
    Extent box{Vector3(1e30f, 1e30f, 1e30f), Vector3(-1e30f, -1e30f, -1e30f)};
    for (const CharacterMedia::JointRow& row : CharacterMedia::jointTable()) {
        box.low = lower(box.low, row.joint);
        box.high = upper(box.high, row.joint);
    }
    box.low = box.low - Vector3(Reach, 0, Reach);
    box.low.y = -0.5f;
    box.high = box.high + Vector3(Reach, Reach, Reach);
    return box;
}

bool inside(const Vector3& p, const Vector3& low, const Vector3& high, float slack)
{
    return p.x >= low.x - slack && p.y >= low.y - slack && p.z >= low.z - slack && p.x <= high.x + slack &&
           p.y <= high.y + slack && p.z <= high.z + slack;
}

/// "" when the level is a whole skinned surface of the character's skeleton (boneCount bones);
/// else what is wrong. Its layout carries a position, a unit normal, a texture coordinate in
/// the atlas, four blend weights that are not negative and sum to 1 and four 16-bit bone
/// indices below the bone count; every vertex lies in the stored bounds, which it fills, and in
/// the character's box; the submeshes draw every index once, in whole triangles whose corners
/// are vertices inside their range, none collapsed, and the surface is wound one way (no edge
/// runs the same way in two triangles, so none joins more than two).
std::string wrongSurface(ZylGraphics::MeshLOD& lod, unsigned boneCount)
{
    using namespace ZylGraphics;
    const VertexBuffer* vertexBuffer = lod.getVertexBuffer();
    const VertexDeclaration* declaration = lod.getVertexDeclaration();
    if (!vertexBuffer || !declaration)
        return "it holds no vertex buffer";
    const size_t stride = vertexBuffer->getVertexSize(), vertexCount = vertexBuffer->getVertexCount();
    if (vertexCount == 0)
        return "it holds no vertex";
    // The offset of each component the skinned layout needs, -1 when absent or of another type.
    const auto offsetOf = [&](VertexComponentSemantic semantic, VertexComponentType type, size_t size) {
        for (const VertexComponent& c : declaration->getVertexComponentList())
            if (c.semantic == semantic && c.index == 0 && c.stream == 0)
                return c.type == type && c.offset >= 0 && size_t(c.offset) + size <= stride ? long(c.offset) : -1L;
        return -1L;
    };
    const long position = offsetOf(SemanticPosition, ComponentFloat3, 12), normal = offsetOf(SemanticNormal, ComponentFloat3, 12),
               uv = offsetOf(SemanticTextureCoordinate, ComponentFloat2, 8),
               weights = offsetOf(SemanticBlendWeights, ComponentFloat4, 16),
               bones = offsetOf(SemanticBlendIndices, ComponentShort4, 8);
    if (position < 0 || normal < 0 || uv < 0 || weights < 0 || bones < 0)
        return "its vertex layout lacks a position, normal, texture coordinate, four blend weights or four blend indices";
    const ZylEngine::Tools::Buffer& cache = lod.getVertexCache();
    if (size_t(cache.getSize()) != vertexCount * stride)
        return ZylBench::unexpected("vertex bytes", cache.getSize(), vertexCount * stride);

    const Extent character = characterExtent();
    const Vector3& boundsLow = lod.getBounds().getMin();
    const Vector3& boundsHigh = lod.getBounds().getMax();
    Vector3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    std::vector<Vector3> positions(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v) {
        const uint8_t* vertex = cache.get() + v * stride;
        float p[3], n[3], t[2], w[4];
        uint16_t b[4];
        std::memcpy(p, vertex + position, sizeof(p));
        std::memcpy(n, vertex + normal, sizeof(n));
        std::memcpy(t, vertex + uv, sizeof(t));
        std::memcpy(w, vertex + weights, sizeof(w));
        std::memcpy(b, vertex + bones, sizeof(b));
        const auto what = [v] { return "vertex " + std::to_string(v); };
        const Vector3 at(p[0], p[1], p[2]);
        positions[v] = at;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return what() + " lies nowhere";
        if (!inside(at, boundsLow, boundsHigh, 1e-4f))
            return what() + " at " + text(at) + " lies outside the stored bounds " + text(boundsLow) + " to " + text(boundsHigh);
        if (!inside(at, character.low, character.high, 0.0f))
            return what() + " at " + text(at) + " lies outside the character's box " + text(character.low) + " to " +
                   text(character.high);
        low = lower(low, at);
        high = upper(high, at);
        if (const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]); !(std::fabs(length - 1) <= 1e-3f))
            return what() + " has a normal of length " + std::to_string(length);
        if (!(t[0] >= 0 && t[0] <= 1 && t[1] >= 0 && t[1] <= 1))
            return what() + " maps outside the texture: (" + std::to_string(t[0]) + ", " + std::to_string(t[1]) + ")";
        float sum = 0;
        for (int k = 0; k < 4; ++k) {
            if (!(w[k] >= 0 && w[k] <= 1))
                return what() + " has blend weight " + std::to_string(w[k]);
            if (b[k] >= boneCount)
                return what() + " uses bone " + std::to_string(b[k]) + " of a skeleton of " + std::to_string(boneCount);
            sum += w[k];
        }
        if (!(std::fabs(sum - 1) <= 1e-3f))
            return what() + " has blend weights summing to " + std::to_string(sum) + ", not 1";
    }
    if (!near(low, boundsLow, 1e-4f) || !near(high, boundsHigh, 1e-4f))
        return "the stored bounds " + text(boundsLow) + " to " + text(boundsHigh) + " are not the vertices' " + text(low) +
               " to " + text(high);

    IndexBuffer* indexBuffer = lod.getIndexBuffer();
    if (!indexBuffer || indexBuffer->getIndexCount() == 0)
        return "it holds no index";
    const size_t indexCount = indexBuffer->getIndexCount();
    if (indexCount % 3 != 0)
        return ZylBench::unexpected("indices (whole triangles)", indexCount, "a multiple of 3");
    if (indexBuffer->getIndexType() == Index16 && vertexCount > 65536)
        return "16-bit indices cannot reach its " + std::to_string(vertexCount) + " vertices";
    std::vector<uint32_t> indices(indexCount);
    const auto* data = static_cast<const uint8_t*>(indexBuffer->lock(LockReadOnly));
    for (size_t i = 0; i < indexCount; ++i) {
        if (indexBuffer->getIndexType() == Index16) {
            uint16_t index;
            std::memcpy(&index, data + i * 2, 2);
            indices[i] = index;
        } else {
            std::memcpy(&indices[i], data + i * 4, 4);
        }
    }
    indexBuffer->unlock();

    std::vector<RenderOp> submeshes;
    for (unsigned s = 0; s < lod.getSubmeshCount(); ++s)
        submeshes.push_back(lod.getSubmesh(int(s)));
    std::sort(submeshes.begin(), submeshes.end(), [](const RenderOp& a, const RenderOp& b) { return a.indexStart < b.indexStart; });
    size_t drawn = 0;
    std::vector<uint64_t> edges;
    edges.reserve(indexCount);
    for (const RenderOp& op : submeshes) {
        if (!op.indexed || op.indexStart != int(drawn) || op.indexCount <= 0 || op.indexCount % 3 != 0)
            return "submesh at index " + std::to_string(op.indexStart) + " (" + std::to_string(op.indexCount) +
                   " indices) does not draw whole triangles from index " + std::to_string(drawn);
        for (size_t t = drawn; t < drawn + size_t(op.indexCount); t += 3) {
            const uint32_t corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
            const auto what = [t] { return "triangle " + std::to_string(t / 3); };
            for (uint32_t c : corner)
                if (c < uint32_t(op.vertexStart) || c >= uint32_t(op.vertexStart + op.vertexCount) || c >= vertexCount)
                    return what() + " has corner " + std::to_string(c) + ", outside its submesh's vertices " +
                           std::to_string(op.vertexStart) + " to " + std::to_string(op.vertexStart + op.vertexCount - 1);
            const Vector3& origin = positions[corner[0]];
            const Vector3 area = (positions[corner[1]] - origin).crossProduct(positions[corner[2]] - origin);
            if (corner[0] == corner[1] || corner[1] == corner[2] || corner[2] == corner[0] || !(area.length() > 0))
                return what() + " (" + std::to_string(corner[0]) + ", " + std::to_string(corner[1]) + ", " +
                       std::to_string(corner[2]) + ") is collapsed";
            for (int k = 0; k < 3; ++k)
                edges.push_back(uint64_t(corner[k]) << 32 | corner[(k + 1) % 3]);
        }
        drawn += size_t(op.indexCount);
    }
    if (drawn != indexCount)
        return ZylBench::unexpected("indices drawn by the submeshes", drawn, indexCount);
    // The edges grouped by the vertex they leave (a counting sort), then each vertex's few compared.
    std::vector<uint32_t> first(vertexCount + 1, 0), ends(edges.size());
    for (const uint64_t edge : edges)
        ++first[size_t(edge >> 32) + 1];
    for (size_t v = 0; v < vertexCount; ++v)
        first[v + 1] += first[v];
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (const uint64_t edge : edges)
        ends[next[size_t(edge >> 32)]++] = uint32_t(edge);
    for (size_t v = 0; v < vertexCount; ++v)
        for (uint32_t a = first[v]; a < first[v + 1]; ++a)
            for (uint32_t b = a + 1; b < first[v + 1]; ++b)
                if (ends[a] == ends[b])
                    return "the edge from vertex " + std::to_string(v) + " to " + std::to_string(ends[a]) +
                           " runs the same way in two triangles";
    return {};
}

/// The file's mesh read back, when it holds the character's skeleton and one whole skinned
/// surface of it; else none, with what is wrong in `error`.
MeshPointer readSkinnedSurface(const std::vector<uint8_t>& bytes, std::string& error)
{
    MeshPointer mesh = readMesh(bytes, error);
    if (!mesh)
        return mesh;
    ZylGraphics::MeshLOD& lod = *mesh->getLOD(0);
    error = wrongSkeleton(lod.getSkeleton());
    if (error.empty())
        error = wrongSurface(lod, lod.getSkeleton()->getBoneCount());
    return error.empty() ? mesh : MeshPointer();
}

/// "" when skeleton.mesh, read back, holds the character's skeleton, one triangle skinned to
/// it and the animation table's animations: each of its length, keying every bone (a base
/// layer) or the bones its row names, each channel from 0 to the end; else what is wrong.
std::string wrongSkeletonFile(const std::vector<uint8_t>& bytes)
{
    const std::string name = "skeleton.mesh: ";
    std::string error;
    const MeshPointer mesh = readSkinnedSurface(bytes, error);
    if (!mesh)
        return name + error;
    ZylGraphics::MeshLOD& lod = *mesh->getLOD(0);
    if (lod.getIndexBuffer()->getIndexCount() != 3)
        return name + ZylBench::unexpected("indices", lod.getIndexBuffer()->getIndexCount(), "3 (one triangle)");

    const auto& table = CharacterMedia::animationTable();
    const auto& animations = lod.getAnimationMap();
    if (animations.size() != table.size())
        return name + ZylBench::unexpected("animations", animations.size(), table.size());
    for (const CharacterMedia::AnimationRow& row : table) {
        const auto found = animations.find(row.name);
        if (found == animations.end())
            return name + "the animation " + row.name + " is missing";
        const ZylEngine::Tools::Animation& animation = *found->second;
        const std::string what = name + row.name;
        if (animation.getStartTime() != 0.0f || std::fabs(animation.getEndTime() - row.length) > 1e-5f)
            return what + " runs from " + std::to_string(animation.getStartTime()) + " to " +
                   std::to_string(animation.getEndTime()) + ", not 0 to " + std::to_string(row.length);
        std::vector<std::string> keyed = row.bones;
        if (row.kind == CharacterMedia::LayerKind::Base)
            for (const CharacterMedia::JointRow& joint : CharacterMedia::jointTable())
                keyed.emplace_back(joint.name);
        std::sort(keyed.begin(), keyed.end());
        std::vector<std::string> objects;
        for (const auto& [bone, object] : animation.getObjects()) {
            objects.push_back(bone);
            if (object->getObjectChannels().empty())
                return what + " keys nothing on " + bone;
            for (const auto& [channel, keys] : object->getObjectChannels()) {
                float first = 1e30f, last = -1e30f;
                for (const auto& [key, keyframe] : keys->getKeyframes()) {
                    first = std::min(first, keyframe->time);
                    last = std::max(last, keyframe->time);
                }
                if (first != 0.0f || std::fabs(last - row.length) > 1e-4f)
                    return what + ": " + bone + "'s " + channel + " keys run from " + std::to_string(first) + " to " +
                           std::to_string(last) + ", not over the animation";
            }
        }
        std::sort(objects.begin(), objects.end());
        if (objects != keyed)
            return what + " keys " + std::to_string(objects.size()) + " bones, not the " + std::to_string(keyed.size()) +
                   " its row names";
    }
    return {};
}

/// "" when the part's file, read back, holds one whole skinned surface of the character's
/// skeleton with the morphs the morph table gives the part, each moving some vertices, by
/// finite offsets; else what is wrong.
std::string wrongPartFile(const std::string& part, const std::vector<uint8_t>& bytes)
{
    const std::string name = part + ".mesh: ";
    std::string error;
    const MeshPointer mesh = readSkinnedSurface(bytes, error);
    if (!mesh)
        return name + error;
    ZylGraphics::MeshLOD& lod = *mesh->getLOD(0);
    std::vector<std::string> expected, morphs;
    for (const CharacterMedia::MorphRow& row : CharacterMedia::morphTable())
        if (std::find(row.meshes.begin(), row.meshes.end(), part) != row.meshes.end())
            expected.emplace_back(row.name);
    std::sort(expected.begin(), expected.end());
    for (const auto& [morph, data] : lod.getMorphMap()) {
        morphs.push_back(morph);
        if (data->vertices.empty())
            return name + "the morph " + morph + " moves no vertex";
        for (const ZylGraphics::MeshLODMorphVertex& v : data->vertices)
            for (const Vector3& offset : {v.positionMinus, v.positionPlus})
                if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z))
                    return name + "the morph " + morph + " moves vertex " + std::to_string(v.index) + " nowhere";
    }
    if (morphs != expected)
        return name + ZylBench::unexpected("morphs", morphs.size(), std::to_string(expected.size()) + " (the morph table's)");
    return {};
}

void BM_AllCharacterMedia(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zylcharmedia-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        const auto written = CharacterMedia::writeAll(folder.string());
        benchmark::DoNotOptimize(written.data());
        state.PauseTiming();
        const std::string wrong = wrongFiles(folder, written);
        state.ResumeTiming();
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            break;
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AllCharacterMedia)->Unit(benchmark::kMillisecond);

void BM_SkeletonAndAnimations(benchmark::State& state)
{
    RecordingTest::RecordingEnvironment environment;
    ZylMeshWriter::MeshFile file;
    for (auto _ : state) {
        file = ZylMeshWriter::MeshFile();
        file.addLOD(ZylMeshWriter::SectionKind::Mesh5, CharacterMedia::buildSkeletonLOD());
        benchmark::DoNotOptimize(file.bytes().data());
        state.PauseTiming();
        const std::string wrong = wrongSkeletonFile(file.bytes());
        state.ResumeTiming();
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            break;
        }
    }
}
BENCHMARK(BM_SkeletonAndAnimations)->Unit(benchmark::kMillisecond);

void BM_PartMeshes(benchmark::State& state)
{
    RecordingTest::RecordingEnvironment environment;
    const std::vector<std::string>& parts = CharacterMedia::partNames();
    std::vector<ZylMeshWriter::MeshFile> files(parts.size());
    for (auto _ : state) {
        for (size_t i = 0; i < parts.size(); ++i) {
            files[i] = ZylMeshWriter::MeshFile();
            files[i].addLOD(ZylMeshWriter::SectionKind::Mesh5, CharacterMedia::buildPartLOD(parts[i]));
            benchmark::DoNotOptimize(files[i].bytes().data());
        }
        state.PauseTiming();
        std::string wrong;
        for (size_t i = 0; i < parts.size() && wrong.empty(); ++i)
            wrong = wrongPartFile(parts[i], files[i].bytes());
        state.ResumeTiming();
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            break;
        }
    }
    // The tool meshes each body's field once per process and keeps it, so after the first build
    // (here or in an earlier benchmark of this run) the figure leaves that meshing out.
    state.SetLabel("body fields meshed once per process, then reused");
}
BENCHMARK(BM_PartMeshes)->Unit(benchmark::kMillisecond);

void BM_TexturePainting(benchmark::State& state)
{
    std::vector<CharacterMedia::Picture> pictures(CharacterMedia::textureNames().size());
    for (auto _ : state) {
        for (size_t i = 0; i < pictures.size(); ++i) {
            pictures[i] = CharacterMedia::paintTexture(CharacterMedia::textureNames()[i]);
            benchmark::DoNotOptimize(pictures[i].rgba.data());
        }
        state.PauseTiming();
        std::string wrong;
        for (size_t i = 0; i < pictures.size() && wrong.empty(); ++i)
            wrong = wrongLayer(CharacterMedia::textureNames()[i], pictures[i]);
        state.ResumeTiming();
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            break;
        }
    }
}
BENCHMARK(BM_TexturePainting)->Unit(benchmark::kMillisecond);

void BM_TextureEncoding(benchmark::State& state)
{
    std::vector<CharacterMedia::Picture> pictures;
    for (const std::string& name : CharacterMedia::textureNames())
        pictures.push_back(CharacterMedia::paintTexture(name));
    std::vector<std::vector<uint8_t>> encoded(pictures.size());
    for (auto _ : state) {
        for (size_t i = 0; i < pictures.size(); ++i) {
            encoded[i] = CharacterMedia::encodePNG(pictures[i]);
            benchmark::DoNotOptimize(encoded[i].data());
        }
        // Each file, decoded by libpng, gives back the picture it was made from.
        state.PauseTiming();
        std::string wrong;
        for (size_t i = 0; i < pictures.size() && wrong.empty(); ++i) {
            std::string error;
            const CharacterMedia::Picture back = decodePNG(encoded[i].data(), encoded[i].size(), error);
            if (!error.empty())
                wrong = "the PNG of " + CharacterMedia::textureNames()[i] + " does not decode: " + error;
            else if (back.width != pictures[i].width || back.height != pictures[i].height || back.rgba != pictures[i].rgba)
                wrong = "the PNG of " + CharacterMedia::textureNames()[i] + " decodes to another picture";
        }
        state.ResumeTiming();
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            break;
        }
    }
}
BENCHMARK(BM_TextureEncoding)->Unit(benchmark::kMillisecond);

/// The full dressed character's vertices (both sexes' parts: 7 meshes) and a palette of 33
/// bone matrices, each turned and moved a little.
struct Character {
    std::vector<ZylMeshWriter::LevelOfDetail> parts;
    std::vector<ZylEngine::Math::Matrix> palette;
    size_t vertices = 0;

    Character()
    {
        for (const std::string& part : CharacterMedia::partNames()) {
            parts.push_back(CharacterMedia::buildPartLOD(part));
            vertices += size_t(parts.back().vertexCount);
        }
        for (size_t i = 0; i < CharacterMedia::jointTable().size(); ++i) {
            ZylEngine::Math::Quaternion q;
            q.setRotation(ZylEngine::Math::Vector3(0.01f * float(i), 0.02f, -0.015f * float(i)));
            ZylEngine::Math::Matrix m(q);
            m[12] = 0.1f * float(i);
            m[13] = 0.05f;
            palette.push_back(m);
        }
    }
};

const Character& character()
{
    static const Character c;
    return c;
}

/// What BM_CharacterVertices must make of the character, worked out in double precision from
/// the vertex bytes and the palette's sixteen numbers (a row vector times the matrix, the
/// translation in elements 12 to 14), without the engine's matrix code: a position and a
/// normal per vertex, in part order. Empty, with what is wrong in `error`, when the vertices
/// themselves are not a skinned character: a part's bytes not its vertex count's, a coordinate
/// or normal that is not finite and of unit length, a vertex outside its part's stored
/// bounds, a blend weight outside 0 to 1, weights not summing to 1, a bone outside the palette.
std::vector<Vector3> expectedVertices(const Character& c, bool skinned, std::string& error)
{
    const auto apply = [](const ZylEngine::Math::Matrix& m, const double v[3], double w, double out[3]) {
        for (int j = 0; j < 3; ++j)
            out[j] = v[0] * double(m[j]) + v[1] * double(m[4 + j]) + v[2] * double(m[8 + j]) + w * double(m[12 + j]);
    };
    std::vector<Vector3> expected;
    size_t counted = 0;
    for (size_t part = 0; part < c.parts.size(); ++part) {
        const ZylMeshWriter::LevelOfDetail& lod = c.parts[part];
        const std::string name = CharacterMedia::partNames()[part];
        if (lod.vertexCount <= 0 || lod.vertices.size() != size_t(lod.vertexCount) * CharacterMedia::SkinnedVertexSize) {
            error = name + ": " + std::to_string(lod.vertices.size()) + " vertex bytes for " +
                    std::to_string(lod.vertexCount) + " vertices of " + std::to_string(CharacterMedia::SkinnedVertexSize);
            return {};
        }
        counted += size_t(lod.vertexCount);
        for (int32_t v = 0; v < lod.vertexCount; ++v) {
            const uint8_t* bytes = lod.vertices.data() + size_t(v) * CharacterMedia::SkinnedVertexSize;
            float p[3], n[3], w[4];
            uint16_t bone[4];
            std::memcpy(p, bytes, 12);
            std::memcpy(n, bytes + 12, 12);
            std::memcpy(w, bytes + 32, 16);
            std::memcpy(bone, bytes + 48, 8);
            const std::string what = name + " vertex " + std::to_string(v);
            const Vector3 at(p[0], p[1], p[2]);
            const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || !(std::fabs(length - 1) <= 1e-3)) {
                error = what + " lies nowhere or has a normal of length " + std::to_string(length);
                return {};
            }
            if (!inside(at, lod.boundsMin, lod.boundsMax, 1e-4f)) {
                error = what + " at " + text(at) + " lies outside its part's bounds " + text(lod.boundsMin) + " to " +
                        text(lod.boundsMax);
                return {};
            }
            const double position[3] = {p[0], p[1], p[2]}, normal[3] = {n[0], n[1], n[2]};
            double sp[3] = {0, 0, 0}, sn[3] = {0, 0, 0}, sum = 0;
            for (int k = 0; k < (skinned ? 4 : 1); ++k) {
                const double weight = skinned ? double(w[k]) : 1.0;
                const size_t matrix = skinned ? bone[k] : 1;
                if (skinned && (!(w[k] >= 0 && w[k] <= 1) || matrix >= c.palette.size())) {
                    error = what + " has blend weight " + std::to_string(w[k]) + " on bone " + std::to_string(matrix) +
                            " of a palette of " + std::to_string(c.palette.size());
                    return {};
                }
                sum += weight;
                double tp[3], tn[3];
                apply(c.palette[matrix], position, 1.0, tp);
                apply(c.palette[matrix], normal, 0.0, tn);
                for (int j = 0; j < 3; ++j) {
                    sp[j] += tp[j] * weight;
                    sn[j] += tn[j] * weight;
                }
            }
            if (!(std::fabs(sum - 1) <= 1e-3)) {
                error = what + " has blend weights summing to " + std::to_string(sum) + ", not 1";
                return {};
            }
            expected.emplace_back(float(sp[0]), float(sp[1]), float(sp[2]));
            expected.emplace_back(float(sn[0]), float(sn[1]), float(sn[2]));
        }
    }
    if (counted != c.vertices) {
        error = ZylBench::unexpected("vertices of the parts", counted, c.vertices);
        return {};
    }
    return expected;
}

/// "" when the moved vertices are the expected ones (every one, positions within 1e-4 of
/// their size, normals within 1e-4) and, skinned, the normals, blends of turned unit normals,
/// no longer than 1; else the first that is not.
std::string wrongVertices(const std::vector<Vector3>& out, const std::vector<Vector3>& expected, bool skinned)
{
    if (out.size() != expected.size())
        return ZylBench::unexpected("positions and normals made", out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const Vector3& got = out[i];
        const Vector3& want = expected[i];
        const bool normal = i % 2 == 1;
        const float size = normal ? 1.0f : std::max({1.0f, std::fabs(want.x), std::fabs(want.y), std::fabs(want.z)});
        if (!near(got, want, 1e-4f * size))
            return std::string("vertex ") + std::to_string(i / 2) + "'s " + (normal ? "normal" : "position") + " moved " +
                   (skinned ? "by its bones" : "by the one matrix") + " is " + text(got) + ", expected " + text(want);
        if (normal && skinned && !(got.length() <= 1.0f + 1e-4f))
            return "vertex " + std::to_string(i / 2) + "'s skinned normal " + text(got) + " is longer than 1";
    }
    return {};
}

/// Moves every vertex's position and normal: with arg 1 by its weighted bones (skinning), with
/// arg 0 by one matrix (the same meshes unskinned). Same vertices in, same kind of output.
/// Untimed after every run, what it made is held to expectedVertices: the number of positions
/// and normals, each of them, and the vertices it read (bytes, bounds, weights, bones).
void BM_CharacterVertices(benchmark::State& state)
{
    const Character& c = character();
    const bool skinned = state.range(0) == 1;
    std::string error;
    const std::vector<Vector3> expected = expectedVertices(c, skinned, error);
    if (!error.empty()) {
        ZylBench::fail(state, error);
        for (auto _ : state) {
        }
        return;
    }
    std::vector<ZylEngine::Math::Vector3> out(c.vertices * 2);
    for (auto _ : state) {
        size_t at = 0;
        for (const auto& lod : c.parts) {
            const uint8_t* bytes = lod.vertices.data();
            for (int32_t v = 0; v < lod.vertexCount; ++v, bytes += CharacterMedia::SkinnedVertexSize) {
                float p[3], n[3];
                std::memcpy(p, bytes, 12);
                std::memcpy(n, bytes + 12, 12);
                const ZylEngine::Math::Vector3 position(p[0], p[1], p[2]), normal(n[0], n[1], n[2]);
                ZylEngine::Math::Vector3 sp(0, 0, 0), sn(0, 0, 0);
                if (skinned) {
                    float w[4];
                    uint16_t index[4];
                    std::memcpy(w, bytes + 32, 16);
                    std::memcpy(index, bytes + 48, 8);
                    for (int k = 0; k < 4; ++k) {
                        if (w[k] == 0.0f)
                            continue;
                        sp += c.palette[index[k]].transform(position) * w[k];
                        sn += c.palette[index[k]].rotateVector(normal) * w[k];
                    }
                } else {
                    sp = c.palette[1].transform(position);
                    sn = c.palette[1].rotateVector(normal);
                }
                out[at++] = sp;
                out[at++] = sn;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        state.PauseTiming();
        std::string wrong = at == out.size() ? wrongVertices(out, expected, skinned)
                                             : ZylBench::unexpected("positions and normals written", at, out.size());
        // Spoilt for the next run, so a vertex it does not move anew shows.
        std::fill(out.begin(), out.end(), ZylEngine::Math::Vector3(NAN, NAN, NAN));
        state.ResumeTiming();
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            break;
        }
    }
    state.counters["vertices"] = double(c.vertices);
}
// Arguments alternate so neither side always runs first.
BENCHMARK(BM_CharacterVertices)->Arg(1)->Arg(0)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

ZYL_BENCHMARK_MAIN();
