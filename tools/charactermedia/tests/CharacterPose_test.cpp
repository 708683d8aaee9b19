// The dressed character posed by its own animations, skinned on the processor with the palette
// the skeleton builds (the values a renderer uploads as "skinPalette") and rasterised front on
// into 512 x 512 silhouettes. The pictures are also written into the build tree to look at.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CharacterMedia.h"
#include "support/RecordingRenderer.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/PNGImageCodec.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Mesh/Skeleton.h"

namespace fs = std::filesystem;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using namespace ZylGraphics;

namespace {

const fs::path MediaDir = ZYL_CHARACTER_MEDIA_DIR;
constexpr int Size = 512;
// Model space shown: x from -40 to 40, y from -4 to 76 (the character is about 68 tall).
constexpr float ViewLeft = -40.0f, ViewBottom = -4.0f, ViewSpan = 80.0f;

RefPointer<Mesh> loadMesh(const std::string& part)
{
    std::ifstream in(MediaDir / ("characters/veskari/meshes/" + part + ".mesh"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RefPointer<Mesh> mesh(new Mesh());
    ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
    mesh->_finalize(&stream, nullptr);
    return mesh;
}

struct Frame {
    std::vector<float> depth = std::vector<float>(Size * Size, -1e9f);
    std::vector<uint8_t> part = std::vector<uint8_t>(Size * Size, 0); // 0: background
    std::vector<uint8_t> shade = std::vector<uint8_t>(Size * Size, 0);
    /// Unlit surface colour where a texture was sampled (alpha 0 elsewhere).
    std::vector<std::array<float, 4>> texel = std::vector<std::array<float, 4>>(Size * Size, {0, 0, 0, 0});
    // The square of model space shown.
    float left = ViewLeft, bottom = ViewBottom, span = ViewSpan;

    bool covered(int x, int y) const { return part[size_t(y) * Size + size_t(x)] != 0; }
};

using Texture = std::function<std::array<float, 4>(float u, float v)>;

/// Skins every vertex of the level with the palette (or, for a static level, places it with
/// the matrix) and draws its triangles front on (+Z towards the viewer), keeping the nearest.
using MorphWeights = std::map<std::string, float>;

void draw(Frame& frame, MeshLOD& lod, const Matrix* palette, uint8_t partNumber, const Texture& texture = {},
          const Matrix* placement = nullptr, const MorphWeights& morphs = {})
{
    const auto* bytes = lod.getVertexCache().get();
    const size_t stride = palette ? CharacterMedia::SkinnedVertexSize : CharacterMedia::StaticVertexSize;
    const size_t count = lod.getVertexCache().getSize() / stride;
    // Morph offsets as a mesh compositor applies them: the +1 record for positive weights, the
    // -1 record for negative ones, scaled by the weight's size.
    std::vector<Vector3> offset(count, Vector3(0, 0, 0));
    for (const auto& [name, weight] : morphs) {
        auto found = lod.getMorphMap().find(name);
        if (found == lod.getMorphMap().end())
            continue;
        for (const auto& record : found->second->vertices)
            offset[size_t(record.index)] += (weight > 0 ? record.positionPlus : record.positionMinus) * std::fabs(weight);
    }
    std::vector<Vector3> position(count), normal(count);
    std::vector<std::array<float, 2>> uv(count);
    for (size_t v = 0; v < count; ++v) {
        float p[3], n[3], w[4] = {0, 0, 0, 0};
        uint16_t index[4] = {0, 0, 0, 0};
        const uint8_t* vertex = bytes + v * stride;
        std::memcpy(p, vertex, 12);
        std::memcpy(n, vertex + 12, 12);
        std::memcpy(uv[v].data(), vertex + 24, 8);
        if (!palette) {
            position[v] = placement->transform(Vector3(p[0], p[1], p[2]));
            normal[v] = placement->rotateVector(Vector3(n[0], n[1], n[2])).normalizedCopy();
            continue;
        }
        std::memcpy(w, vertex + 32, 16);
        std::memcpy(index, vertex + 48, 8);
        Vector3 sp(0, 0, 0), sn(0, 0, 0);
        const Vector3 morphed = Vector3(p[0], p[1], p[2]) + offset[v];
        for (int k = 0; k < 4; ++k) {
            if (w[k] <= 0.0f)
                continue;
            sp += palette[index[k]].transform(morphed) * w[k];
            sn += palette[index[k]].rotateVector(Vector3(n[0], n[1], n[2])) * w[k];
        }
        position[v] = sp;
        normal[v] = sn.normalizedCopy();
    }
    auto screen = [&frame](const Vector3& p) {
        return std::array<float, 3>{(p.x - frame.left) / frame.span * Size,
                                    (1.0f - (p.y - frame.bottom) / frame.span) * Size, p.z};
    };
    const auto* indices = static_cast<const uint16_t*>(lod.getIndexBuffer()->lock(LockReadOnly));
    const int indexCount = lod.getSubmesh(0).indexCount;
    const Vector3 light = Vector3(0.3f, 0.5f, 0.8f).normalizedCopy();
    for (int t = 0; t + 2 < indexCount; t += 3) {
        const uint16_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        const auto a = screen(position[i0]), b = screen(position[i1]), c = screen(position[i2]);
        const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        if (std::fabs(area) < 1e-6f)
            continue;
        const int x0 = std::max(0, int(std::floor(std::min({a[0], b[0], c[0]}))));
        const int x1 = std::min(Size - 1, int(std::ceil(std::max({a[0], b[0], c[0]}))));
        const int y0 = std::max(0, int(std::floor(std::min({a[1], b[1], c[1]}))));
        const int y1 = std::min(Size - 1, int(std::ceil(std::max({a[1], b[1], c[1]}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float w0 = ((b[0] - px) * (c[1] - py) - (b[1] - py) * (c[0] - px)) / area;
                const float w1 = ((c[0] - px) * (a[1] - py) - (c[1] - py) * (a[0] - px)) / area;
                const float w2 = 1.0f - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                const float z = a[2] * w0 + b[2] * w1 + c[2] * w2;
                const size_t at = size_t(y) * Size + size_t(x);
                if (z <= frame.depth[at])
                    continue;
                frame.depth[at] = z;
                frame.part[at] = partNumber;
                const Vector3 n = normal[i0] * w0 + normal[i1] * w1 + normal[i2] * w2;
                frame.shade[at] = uint8_t(60 + 195 * std::max(0.0f, n.normalizedCopy().dotProduct(light)));
                if (texture)
                    frame.texel[at] = texture(uv[i0][0] * w0 + uv[i1][0] * w1 + uv[i2][0] * w2,
                                              uv[i0][1] * w0 + uv[i1][1] * w1 + uv[i2][1] * w2);
            }
    }
    lod.getIndexBuffer()->unlock();
}

void savePicture(const Frame& frame, const std::string& name)
{
    static const float colours[5][3] = {{0.12f, 0.14f, 0.18f}, {0.85f, 0.6f, 0.4f}, {0.95f, 0.95f, 1.0f},
                                        {0.45f, 0.3f, 0.2f},   {0.3f, 0.45f, 0.75f}};
    CharacterMedia::Picture picture;
    picture.width = picture.height = Size;
    picture.rgba.resize(size_t(Size) * Size * 4);
    for (size_t i = 0; i < size_t(Size) * Size; ++i) {
        const float* c = frame.texel[i][3] > 0.0f ? frame.texel[i].data() : colours[frame.part[i]];
        const float s = frame.part[i] ? frame.shade[i] / 255.0f : 1.0f;
        for (int k = 0; k < 3; ++k)
            picture.rgba[i * 4 + size_t(k)] = uint8_t(255.0f * c[k] * s);
        picture.rgba[i * 4 + 3] = 255;
    }
    const fs::path folder = fs::path(ZYL_TEST_BINARY_DIR) / "charmedia-previews";
    fs::create_directories(folder);
    const auto bytes = CharacterMedia::encodePNG(picture);
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

class CharacterPoseTest : public ::testing::Test {
protected:
    /// The dressed figure of one sex, posed by Idle at idleTime and, when given, Wave on top.
    Frame render(const std::string& sex, float idleTime, float waveTime, const std::string& picture,
                 const Texture& skin = {}, bool dressed = true, const MorphWeights& morphs = {})
    {
        RefPointer<Mesh> skeletonMesh = loadMesh("skeleton");
        MeshLOD& source = *skeletonMesh->getLOD(0);
        RefPointer<Skeleton> skeleton(new Skeleton());
        source.getSkeleton()->clone(*skeleton);
        auto play = [&](const std::string& name, float time, ZylEngine::Tools::AnimationBlendMode mode) {
            RefPointer<ZylEngine::Tools::Animation> animation(new ZylEngine::Tools::Animation());
            source.getAnimationMap().at(name)->clone(animation.get());
            for (auto& [bone, object] : animation->getObjects())
                object->setObject(skeleton->findBone(bone));
            animation->setCurrentTime(time, true, 1.0f, mode);
        };
        play(sex == "male" ? "Idle_Male" : "Idle", idleTime, ZylEngine::Tools::Replace);
        if (waveTime >= 0.0f)
            play("Wave", waveTime, ZylEngine::Tools::Blend);
        skeleton->buildMatrixPalette();
        const Matrix* palette = skeleton->getMatrixPalette();

        Frame frame;
        const std::pair<std::string, uint8_t> parts[] = {
            {"body_" + sex, 1}, {"eyes", 2}, {sex == "male" ? "hair_short" : "hair_long", 3}, {"clothes_" + sex, 4}};
        for (const auto& [part, number] : parts) {
            if (!dressed && number == 4)
                continue;
            RefPointer<Mesh> mesh = loadMesh(part);
            draw(frame, *mesh->getLOD(0), palette, number, number == 1 ? skin : Texture(), nullptr, morphs);
        }
        savePicture(frame, picture);
        return frame;
    }

    RecordingTest::RecordingEnvironment environment;
};

struct Extent {
    int covered = 0, top = Size, bottom = -1;
    float centreX = 0;
};

Extent extentOf(const Frame& frame)
{
    Extent e;
    double sumX = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (frame.covered(x, y)) {
                ++e.covered;
                sumX += x;
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    e.centreX = e.covered ? float(sumX / e.covered) : 0.0f;
    return e;
}

int rowOf(float modelY)
{
    return int((1.0f - (modelY - ViewBottom) / ViewSpan) * Size);
}

int columnOf(float modelX)
{
    return int((modelX - ViewLeft) / ViewSpan * Size);
}

TEST_F(CharacterPoseTest, DressedFiguresStandCentredAndWaveWithTheRightArm)
{
    std::map<std::string, Frame> idle, wave;
    for (const std::string sex : {"female", "male"}) {
        SCOPED_TRACE(sex);
        idle[sex] = render(sex, 1.0f, -1.0f, "idle_" + sex + ".png");
        wave[sex] = render(sex, 1.0f, 0.75f, "wave_" + sex + ".png");

        const Extent e = extentOf(idle[sex]);
        const float fraction = float(e.covered) / float(Size * Size);
        EXPECT_GT(fraction, 0.06f);
        EXPECT_LT(fraction, 0.35f);
        EXPECT_NEAR(e.centreX, Size / 2.0f, Size * 0.03f);
        // Feet on the ground (y = 0), the head about 68 up (ears a little higher).
        EXPECT_NEAR(e.bottom, rowOf(0.0f), 6);
        EXPECT_NEAR(e.top, rowOf(71.5f), 12);

        // Wave changes the picture on the character's right (image left) above the thigh,
        // and nothing near the feet.
        int rightArm = 0, elsewhere = 0, feet = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                if (idle[sex].covered(x, y) == wave[sex].covered(x, y))
                    continue;
                if (y > rowOf(12.0f))
                    ++feet;
                else if (x < columnOf(-2.0f) && y < rowOf(28.0f)) // the arm hangs to the thigh at rest
                    ++rightArm;
                else
                    ++elsewhere;
            }
        EXPECT_GT(rightArm, 800);
        EXPECT_LT(elsewhere, rightArm / 10);
        EXPECT_EQ(feet, 0);
        // The waving hand is above the head line.
        bool raised = false;
        for (int x = 0; x < columnOf(-6.0f); ++x)
            raised = raised || wave[sex].covered(x, rowOf(66.0f));
        EXPECT_TRUE(raised);
    }
    // The sexes differ in surface: hips, chest, shoulders and clothes.
    int differing = 0;
    for (int i = 0; i < Size * Size; ++i)
        differing += (idle["female"].part[size_t(i)] != 0) != (idle["male"].part[size_t(i)] != 0);
    EXPECT_GT(differing, 1500);
}

TEST_F(CharacterPoseTest, MorphsReshapeTheFigureTheWayTheirNamesSay)
{
    const Extent plain = extentOf(render("male", 1.0f, -1.0f, "morph_none.png", {}, false));
    auto area = [&](const MorphWeights& morphs, const std::string& picture) {
        return extentOf(render("male", 1.0f, -1.0f, picture, {}, false, morphs));
    };
    // Build: a heavier figure covers more, a slimmer one less.
    EXPECT_GT(area({{"Build", 1.0f}}, "morph_build_heavy.png").covered, plain.covered * 1.08);
    EXPECT_LT(area({{"Build", -1.0f}}, "morph_build_slim.png").covered, plain.covered * 0.95);
    // Ear size and pointed tips raise the top of the head's outline; smaller ears lower it.
    EXPECT_LT(area({{"EarSize", 1.0f}}, "morph_ears_large.png").top, plain.top - 3);
    EXPECT_LT(area({{"EarPoint", 1.0f}}, "morph_ears_pointed.png").top, plain.top - 3);
    EXPECT_GT(area({{"EarSize", -1.0f}}, "morph_ears_small.png").top, plain.top + 3);
    // Belly pushes the front of the belly out towards the viewer (+Z) or draws it in.
    auto bellyFront = [&](float weight, const std::string& picture) {
        const Frame frame = render("male", 1.0f, -1.0f, picture, {}, false, {{"Belly", weight}});
        return frame.depth[size_t(rowOf(40.0f)) * Size + size_t(columnOf(0.0f))];
    };
    const float flat = bellyFront(0.0f, "morph_belly_none.png");
    EXPECT_GT(bellyFront(1.0f, "morph_belly_round.png"), flat + 1.5f);
    EXPECT_LT(bellyFront(-1.0f, "morph_belly_flat.png"), flat - 0.5f);
    // No morph moves the feet.
    EXPECT_EQ(area({{"MuzzleLength", 1.0f}, {"TailThickness", 1.0f}}, "morph_muzzle_tail.png").bottom, plain.bottom);
}

/// An RGBA8 texture layer as the engine decodes it.
struct Layer {
    ZylGraphics::Image image;

    explicit Layer(const std::string& name)
    {
        std::ifstream in(MediaDir / "characters/veskari/textures" / name, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
        ZylGraphics::PNGImageCodec().decode(image, stream);
    }
    ZylEngine::Math::Color at(float u, float v) const
    {
        const int x = std::clamp(int(u * float(image.getWidth())), 0, image.getWidth() - 1);
        const int y = std::clamp(int(v * float(image.getHeight())), 0, image.getHeight() - 1);
        return image.getPixel(x, y);
    }
};

/// The skin texture as the body's compositor layers it: the grey base tinted by the skin
/// colour, then the underside mask in the belly colour and the markings in theirs, each
/// blended by its alpha.
Texture composedSkin(const Layer& base, const Layer& underside, const Layer& markings,
                     const std::array<float, 3>& skin, const std::array<float, 3>& belly,
                     const std::array<float, 3>& marking)
{
    return [&, skin, belly, marking](float u, float v) {
        const auto b = base.at(u, v);
        std::array<float, 4> out = {b.r * skin[0], b.g * skin[1], b.b * skin[2], 1.0f};
        const float m = markings.at(u, v).a;
        const float w = underside.at(u, v).a;
        for (int k = 0; k < 3; ++k) {
            out[size_t(k)] += (b.r * marking[size_t(k)] - out[size_t(k)]) * m;
            out[size_t(k)] += (belly[size_t(k)] - out[size_t(k)]) * w;
        }
        return out;
    };
}

float distance(const std::array<float, 4>& a, const std::array<float, 3>& b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

TEST_F(CharacterPoseTest, TextureLayersLandOnTheirPartsOfTheBody)
{
    const Layer base("skin_base.png"), underside("underside.png"), stripes("markings_stripes.png");
    const std::array<float, 3> tan = {0.55f, 0.42f, 0.30f}, blue = {0.2f, 0.35f, 0.8f};
    const std::array<float, 3> belly = {0.95f, 0.9f, 0.8f}, dark = {0.2f, 0.14f, 0.1f};
    const Frame first = render("female", 1.0f, -1.0f, "textured_female.png",
                               composedSkin(base, underside, stripes, tan, belly, dark), false);
    const Frame second = render("female", 1.0f, -1.0f, "textured_female_blue.png",
                                composedSkin(base, underside, stripes, blue, belly, dark), false);
    auto texelAt = [](const Frame& frame, float x, float y) {
        return frame.texel[size_t(rowOf(y)) * Size + size_t(columnOf(x))];
    };
    // The middle of the belly shows the underside colour whatever the skin colour.
    for (const Frame* frame : {&first, &second})
        EXPECT_LT(distance(texelAt(*frame, 0.0f, 40.0f), belly), 0.25f);
    // The thigh and the upper arm show the skin: tan, then blue after the colour change.
    for (const auto& [x, y] : {std::pair{4.5f, 28.0f}, std::pair{-7.6f, 47.0f}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const auto tanTexel = texelAt(first, x, y), blueTexel = texelAt(second, x, y);
        EXPECT_GT(distance(tanTexel, belly), 0.4f);
        EXPECT_GT(tanTexel[0], tanTexel[2]);
        EXPECT_GT(blueTexel[2], blueTexel[0]);
    }
}

/// The preview creatures are stored Z up facing -Y; the preview turns them by -90 degrees about
/// X at scale 0.3, which must stand them up facing the camera (+Z).
TEST_F(CharacterPoseTest, CreaturesStandUpFacingTheCameraAfterThePreviewTurn)
{
    for (const std::string name : {"tovvi", "malquo"}) {
        SCOPED_TRACE(name);
        std::ifstream in(MediaDir / "meshes" / (name + ".mesh"), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        RefPointer<Mesh> mesh(new Mesh());
        ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
        mesh->_finalize(&stream, nullptr);
        MeshLOD& lod = *mesh->getLOD(0);

        ZylEngine::Math::Quaternion turn;
        turn.setRotationX(-3.14159265f / 2.0f);
        Matrix placement(turn);
        Matrix scale(true);
        scale[0] = scale[5] = scale[10] = 0.3f;
        placement = scale * placement;

        // Up is +Y, the feet on the ground; the front-most point is the face, up high.
        const auto* data = lod.getVertexCache().get();
        const size_t count = lod.getVertexCache().getSize() / CharacterMedia::StaticVertexSize;
        float low = 1e9f, high = -1e9f, frontZ = -1e9f, frontY = 0;
        for (size_t v = 0; v < count; ++v) {
            float p[3];
            std::memcpy(p, data + v * CharacterMedia::StaticVertexSize, 12);
            const Vector3 q = placement.transform(Vector3(p[0], p[1], p[2]));
            low = std::min(low, q.y);
            high = std::max(high, q.y);
            if (q.z > frontZ) {
                frontZ = q.z;
                frontY = q.y;
            }
        }
        EXPECT_NEAR(low, 0.0f, 0.05f);
        EXPECT_NEAR(high, 1.65f, 0.25f);
        EXPECT_GT(frontY, low + 0.6f * (high - low));

        Frame frame;
        frame.left = -1.0f;
        frame.bottom = -0.1f;
        frame.span = 2.0f;
        draw(frame, lod, nullptr, 1, {}, &placement);
        savePicture(frame, name + ".png");
        EXPECT_GT(extentOf(frame).covered, Size * Size / 20);
    }
}

} // namespace
