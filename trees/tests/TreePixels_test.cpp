// Baked trees drawn for real: the four-view stand-in picture, the tree's levels through a tree
// instance and the stand-in quad, all through the Direct3D 9 renderer on OpenGL (headless EGL).
#include <gtest/gtest.h>

#if ZYL_HAVE_D3D9_RENDERER

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>
#include <unistd.h>

#include "RendererEnvironment.h"
#include "TreeBuilder.h"
#include "TreeTestSupport.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/DepthBuffer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/EyePosProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightAmbientProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDiffuseProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDirectionProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/OpacityProgramParamProvider.h"
#include "ZylGraphics/Shading/ProjProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Shading/ViewProjProgramParamProvider.h"
#include "ZylTrees/Tree.h"
#include "ZylTrees/TreeInstance.h"
#include "ZylTrees/ZoneTreeCollection.h"
#include "ZylTrees/ZylTreesExtension.h"

using namespace ZylGraphics;
using namespace ZylTrees;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

constexpr int Size = 128;
constexpr int Half = StandinPictureSize / 2;

struct Rgba {
    int r, g, b, a;
};

Rgba rgbaAt(const Image& image, int x, int y)
{
    const unsigned char* p = image.getPixelBytes(x, y);
    if (image.getFormat() == PixelFormat::RGBA8)
        return {p[0], p[1], p[2], p[3]};
    return {p[2], p[1], p[0], p[3]}; // BGRA8
}

/// Bark: opaque, brown (red over green over blue), neither black nor leaf green.
bool isBark(const Rgba& c) { return c.a > 200 && c.r > c.g && c.g > c.b && c.r > 20; }

class TreePixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerImageCodecs();
        env.openHeadless(Size, Size);
        ZylEngine::Services::ClassFactory::Get().addClass<Shader>("Shader", "RefCounted,Resource");
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("project-media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
        env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource(
            "generated", std::string(ZYL_TEST_BINARY_DIR) + "/generated-media"));
        service = new GraphicsService();
        env.core().addService("GraphicsService", service);
        service->setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
        service->setParameterProvider("modelViewMatrix", new ModelViewProgramParamProvider());
        service->setParameterProvider("modelMatrix", new ModelProgramParamProvider());
        service->setParameterProvider("projMatrix", new ProjProgramParamProvider());
        service->setParameterProvider("viewProjMatrix", new ViewProjProgramParamProvider());
        service->setParameterProvider("globalLightDirection", new GlobalLightDirectionProgramParamProvider());
        service->setParameterProvider("globalLightAmbient", new GlobalLightAmbientProgramParamProvider());
        service->setParameterProvider("globalLightDiffuse", new GlobalLightDiffuseProgramParamProvider());
        service->setParameterProvider("opacity", new OpacityProgramParamProvider());
        service->setParameterProvider("eyepos", new EyePosProgramParamProvider());
        ZylTreesLibrary_Initialize(env.core());
        target = RefPointer<Texture>(dynamic_cast<Texture*>(env.resources().createResource("Texture", "trees-target")));
        target->initialize(Size, Size, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);

        // The bake writes its picture file into the working directory.
        folder = std::filesystem::temp_directory_path() / ("zyl-treepixels-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }

    void TearDown() override
    {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /// The three-level sample tree (trunk, boughs with leaves, twigs with fronds), baked.
    RefPointer<Tree> bakeSample(int seed = 7)
    {
        RefPointer<TreeGenerator> generator = TreeBuilder::sampleGenerator(false);
        RefPointer<Tree> tree(new Tree());
        tree->initialize(*generator, true, seed);
        return tree;
    }

    /// The stand-in picture as its PNG block decodes.
    static Image pictureOf(Tree& tree)
    {
        RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
        tree.getStandin().writeStream(*stream);
        stream->seek(0);
        Image image;
        image.read(*stream, "png");
        return image;
    }

    /// A camera at (0, centreY, 100) looking down -z that shows `extent` units on each side
    /// of its axis across the target; depth 0 to 1 covers 1000 units in front of it.
    void setView(float centreY, float extent)
    {
        Matrix projection(true);
        projection.m[0] = 1.0f / extent;
        projection.m[5] = 1.0f / extent;
        projection.m[10] = -1.0f / 1000.0f;
        projection.m[14] = 0.0f;
        Matrix camera(true);
        camera.setPosition(Vector3(0.0f, centreY, 100.0f));
        Frustum frustum;
        frustum.setMatrix(camera);
        env.renderer().setTransform(projection, TransformProjection);
        env.renderer().setTransform(frustum.getMatrix(), TransformView);
        env.renderer().setTransform(Matrix(true), TransformModel);
        env.renderer().setCamera(ZylEngine::Math::Rectangle(0.0f, 0.0f, float(Size), float(Size)));
        env.renderer().setGlobalLightAmbient(Color(1, 1, 1, 1));
        env.renderer().setGlobalLightDiffuse(Color(0, 0, 0, 1));
    }

    /// Clears the target to black, lets `draw` draw into it (depth tested when a depth buffer
    /// is given) and reads it back.
    template <class Draw>
    Image drawInto(Draw draw, DepthBuffer* depth = nullptr)
    {
        env.renderer().setRenderTarget(0, target.get(), 0, true);
        env.renderer().setDepthBuffer(depth);
        env.renderer().setClearColor(Color(0, 0, 0, 1));
        env.renderer().clear(ClearColor | ClearDepth);
        env.renderer().begin();
        draw();
        env.renderer().end();
        Image image;
        target->save(image);
        env.renderer().setRenderTarget(0, nullptr, 0, true);
        return image;
    }

    /// Target pixels that are not the black backdrop.
    static int litPixels(const Image& image, int x0 = 0, int y0 = 0, int x1 = Size, int y1 = Size)
    {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgba c = rgbaAt(image, x, y);
                lit += c.r + c.g + c.b > 0 ? 1 : 0;
            }
        return lit;
    }

    /// One instance matrix for the stand-in's second stream.
    static RefPointer<VertexBuffer> instanceMatrix(const Matrix& matrix)
    {
        RefPointer<VertexBuffer> buffer(BufferManager::Get().createVertexBuffer(64, 1, 1));
        buffer->lockStream(LockDiscard);
        for (const float value : matrix.m)
            buffer->writeFloat(value);
        buffer->unlockStream();
        return buffer;
    }

    /// Draws the stand-in once, placed by `matrix`.
    Image drawStandin(TreeStandin& standin, const Matrix& matrix, float opacity = 1.0f)
    {
        RefPointer<VertexBuffer> placement = instanceMatrix(matrix);
        return drawInto([&] {
            env.renderer().setOpacity(opacity);
            env.renderer().setInstanceBuffer(placement.get());
            env.renderer().setInstanceCount(1);
            standin.render(env.renderer());
            env.renderer().setInstanceBuffer(nullptr);
            env.renderer().setInstanceCount(0);
        });
    }

    static void keep(const Image& image, const std::string& name)
    {
        Image opaque(image);
        opaque.setAlpha(1.0f);
        opaque.save(std::string(ZYL_TEST_BINARY_DIR) + "/" + name);
    }

    RendererTest::Environment env;
    GraphicsService* service = nullptr;
    RefPointer<Texture> target;
    std::filesystem::path folder;
    std::filesystem::path previous;
};

} // namespace

TEST_F(TreePixels, TheBakedPictureShowsTheTreeInEachOfItsFourViews)
{
    RefPointer<Tree> tree = bakeSample();
    const Image picture = pictureOf(*tree);
    ASSERT_EQ(picture.getWidth(), StandinPictureSize);
    ASSERT_EQ(picture.getHeight(), StandinPictureSize);
    // Kept in the build tree for a person to look at (as baked, transparent where empty).
    picture.save(std::string(ZYL_TEST_BINARY_DIR) + "/tree-billboard.png");
    EXPECT_TRUE(std::filesystem::exists(folder / "TreeBillboard.png"));

    struct Quarter {
        const char* name;
        int left;
        int top;
    };
    const Quarter quarters[4] = {{"lower left, unturned", 0, Half},
                                 {"upper left", 0, 0},
                                 {"lower right", Half, Half},
                                 {"upper right", Half, 0}};
    for (const Quarter& q : quarters) {
        SCOPED_TRACE(q.name);
        int covered = 0, leaf = 0;
        for (int y = q.top; y < q.top + Half; y += 4)
            for (int x = q.left; x < q.left + Half; x += 4) {
                const Rgba c = rgbaAt(picture, x, y);
                covered += c.a > 0 ? 1 : 0;
                leaf += c.a > 200 && c.g > c.r && c.g > c.b ? 1 : 0;
            }
        EXPECT_GT(covered, 500); // of 65,536 samples
        EXPECT_GT(leaf, 200);
        // The whole view fits its quarter: it stands on the bottom edge, trunk centred, with bark
        // just above the base; its crown reaches the top tenth but not the top edge.
        int bark = 0;
        for (int y = q.top + Half - 24; y < q.top + Half - 4; ++y)
            for (int x = q.left + Half / 2 - 8; x <= q.left + Half / 2 + 8; ++x)
                bark += isBark(rgbaAt(picture, x, y)) ? 1 : 0;
        EXPECT_GT(bark, 20);
        int crown = 0, edge = 0;
        for (int x = q.left; x < q.left + Half; ++x) {
            for (int y = q.top + 4; y < q.top + Half / 10; ++y)
                crown += rgbaAt(picture, x, y).a > 0 ? 1 : 0;
            edge += rgbaAt(picture, x, q.top).a > 0 ? 1 : 0;
        }
        EXPECT_GT(crown, 0);
        EXPECT_EQ(edge, 0);
    }
}

TEST_F(TreePixels, AnInstanceDrawsEitherLevelWhereTheTreeStands)
{
    RefPointer<Tree> tree = bakeSample();
    const ZylEngine::Math::AABB& box = tree->getBoundingBox();
    const Vector3 size = box.getMax() - box.getMin();
    const float extent = 0.55f * std::max(size.y, std::max(size.x, size.z));
    setView(box.getMin().y + size.y * 0.5f, extent);

    RefPointer<SceneNode> node(new SceneNode());
    RefPointer<TreeInstance> instance(new TreeInstance());
    instance->setTree(tree.get());
    node->addRenderable(instance.get());
    Camera camera;
    auto choose = [&](float distance, bool settle = true) {
        Matrix view(true);
        view.setPosition(Vector3(0.0f, 0.0f, distance));
        Frustum frustum;
        frustum.setMatrix(view);
        instance->updateLOD(frustum, camera, 400);
        if (settle)
            instance->update(2.0f);
    };

    const Image empty = drawInto([] {});
    EXPECT_EQ(litPixels(empty), 0);
    choose(10.0f);
    ASSERT_EQ(instance->getCurrentLOD(), 0);
    const Image near = drawInto([&] { instance->render(env.renderer(), camera); });
    keep(near, "tree-level0.png");
    choose(1000.0f);
    ASSERT_EQ(instance->getCurrentLOD(), 1);
    ASSERT_EQ(instance->getLODBlend(), 1.0f);
    const Image far = drawInto([&] { instance->render(env.renderer(), camera); });
    keep(far, "tree-level1.png");

    // The trunk rises from the bottom middle of the view; the sides of the top corners stay empty.
    const int c = Size / 2;
    const int base = Size / 2 + int(size.y * 0.5f / extent * Size / 2) - 3;
    for (const Image* image : {&near, &far}) {
        EXPECT_GT(litPixels(*image), Size * Size / 50);
        EXPECT_GT(litPixels(*image, c - 3, base - 6, c + 4, base), 0);
        EXPECT_EQ(litPixels(*image, 0, 0, 4, 4), 0);
        EXPECT_EQ(litPixels(*image, Size - 4, 0, Size, 4), 0);
    }
    // Through the cross-fade back to level 0 the tree stays whole: every pixel either level
    // covers stays covered.
    choose(10.0f, false);
    ASSERT_EQ(instance->getLODBlend(), 0.0f);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        instance->update(0.5f);
        const Image fading = drawInto([&] { instance->render(env.renderer(), camera); });
        int lost = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const bool covered = litPixels(near, x, y, x + 1, y + 1) > 0 && litPixels(far, x, y, x + 1, y + 1) > 0;
                lost += covered && litPixels(fading, x, y, x + 1, y + 1) == 0 ? 1 : 0;
            }
        EXPECT_EQ(lost, 0);
    }
    // Level 1 has fewer leaves: the two pictures differ.
    int differing = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const Rgba a = rgbaAt(near, x, y);
            const Rgba b = rgbaAt(far, x, y);
            differing += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
        }
    EXPECT_GT(differing, 0);
}

TEST_F(TreePixels, TheStandinShowsTheQuarterBakedFromTheSideItIsSeenFrom)
{
    // A picture whose quarters are told apart by colour, in the places the bake gives its views;
    // the left half of each quarter is darker, so a mirrored view shows.
    TreeStandin standin;
    standin.writeQuad(ZylEngine::Math::AABB(Vector3(-5, 0, -5), Vector3(5, 20, 5)));
    std::vector<unsigned char> pixels(size_t(StandinPictureSize) * StandinPictureSize * 4);
    const uint32_t colours[2][2] = {{0xFF00FF00u, 0xFFFF0000u},  // upper row: green, red
                                    {0xFF0000FFu, 0xFFFFFFFFu}}; // lower row: blue, white
    for (int y = 0; y < StandinPictureSize; ++y)
        for (int x = 0; x < StandinPictureSize; ++x) {
            const uint32_t argb = colours[y / Half][x / Half];
            unsigned char* p = &pixels[(size_t(y) * StandinPictureSize + size_t(x)) * 4];
            const unsigned shift = x % Half < Half / 2 ? 1 : 0;
            p[0] = ((argb >> 16) & 0xFF) >> shift;
            p[1] = ((argb >> 8) & 0xFF) >> shift;
            p[2] = (argb & 0xFF) >> shift;
            p[3] = 0xFF;
        }
    Image picture;
    picture.setData(pixels.data(), StandinPictureSize, StandinPictureSize, 1, PixelFormat::RGBA8);
    standin.getRenderTexture()->upload(picture, true);
    setView(10.0f, 12.0f);

    struct Case {
        float turn; // the turn the view was baked with, radians
        Rgba colour;
    };
    const Case cases[4] = {{0.0f, {0, 0, 255, 255}},
                           {32.0f, {0, 255, 0, 255}},
                           {172.0f, {255, 255, 255, 255}},
                           {43.0f, {255, 0, 0, 255}}};
    for (const Case& view : cases) {
        SCOPED_TRACE(view.turn);
        // A tree turned like a baked view and seen from the front shows that view's quarter.
        Matrix placement(true);
        placement.buildRotationY(view.turn);
        const Image image = drawStandin(standin, placement);
        const Rgba right = rgbaAt(image, Size / 2 + 10, Size / 2);
        EXPECT_EQ(right.r, view.colour.r);
        EXPECT_EQ(right.g, view.colour.g);
        EXPECT_EQ(right.b, view.colour.b);
        const Rgba left = rgbaAt(image, Size / 2 - 10, Size / 2);
        EXPECT_NEAR(left.r, view.colour.r / 2, 1);
        EXPECT_NEAR(left.g, view.colour.g / 2, 1);
        EXPECT_NEAR(left.b, view.colour.b / 2, 1);
        // The quad spans the tree: ±7.07 across (of ±12) and the full 20 units of height.
        const int c = Size / 2;
        EXPECT_GT(litPixels(image, c - 35, Size / 2 - 50, c - 33, Size / 2 - 48), 0);
        EXPECT_EQ(litPixels(image, c - 42, c, c - 40, c + 1), 0);
        EXPECT_EQ(litPixels(image, c + 40, c, c + 42, c + 1), 0);
        EXPECT_GT(litPixels(image, c, Size / 2 + 50, c + 1, Size / 2 + 52), 0);
        EXPECT_EQ(litPixels(image, c, Size / 2 + 56, c + 1, Size / 2 + 58), 0);
    }
}

TEST_F(TreePixels, ABakedStandinDrawsTheTreeWhereItStands)
{
    RefPointer<Tree> tree = bakeSample();
    const ZylEngine::Math::AABB& box = tree->getBoundingBox();
    const Vector3 size = box.getMax() - box.getMin();
    const float extent = 0.55f * std::max(size.y, std::max(size.x, size.z));
    setView(box.getMin().y + size.y * 0.5f, extent);
    const Image image = drawStandin(tree->getStandin(), Matrix(true));
    keep(image, "tree-standin.png");
    const Image drawn = drawInto([&] { tree->render(env.renderer(), 0, 1.0f); });

    // The stand-in covers about what the tree itself covers, with bark at the base and leaves
    // at the crown, and nothing in the top corners.
    const int lit = litPixels(image);
    const int treeLit = litPixels(drawn);
    EXPECT_GT(lit, treeLit / 2);
    EXPECT_LT(lit, treeLit * 2);
    const int c = Size / 2;
    const int base = Size / 2 + int(size.y * 0.5f / extent * Size / 2) - 3;
    EXPECT_TRUE(isBark(rgbaAt(image, c, base)));
    EXPECT_EQ(litPixels(image, 0, 0, 4, 4), 0);
    EXPECT_EQ(litPixels(image, Size - 4, 0, Size, 4), 0);
    int overlap = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const Rgba a = rgbaAt(image, x, y);
            const Rgba b = rgbaAt(drawn, x, y);
            overlap += (a.r + a.g + a.b > 0) && (b.r + b.g + b.b > 0) ? 1 : 0;
        }
    EXPECT_GT(overlap, treeLit / 2);
    // The crown stays where the tree has it: the leaves in the lower half of the view are as few.
    auto lowerLeaves = [](const Image& picture) {
        int leaves = 0;
        for (int y = Size / 2; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const Rgba p = rgbaAt(picture, x, y);
                leaves += p.g > p.r && p.g > p.b ? 1 : 0;
            }
        return leaves;
    };
    EXPECT_LE(lowerLeaves(image), lowerLeaves(drawn) + 10);
}

TEST_F(TreePixels, TheStandinIsLitLikeTheTree)
{
    RefPointer<Tree> tree = bakeSample();
    const ZylEngine::Math::AABB& box = tree->getBoundingBox();
    const Vector3 size = box.getMax() - box.getMin();
    const float extent = 0.55f * std::max(size.y, std::max(size.x, size.z));
    // The tree is drawn depth tested, as in a scene, so only its near side shows.
    RefPointer<DepthBuffer> depth(BufferManager::Get().createDepthBuffer());
    ASSERT_TRUE(depth);
    depth->setSize(Size, Size);
    // Lights of a scene: some ambient, the sun from different sides. The switch between the
    // tree and its stand-in must not change how bright it looks.
    const Vector3 suns[] = {Vector3(-0.6f, -0.7f, -0.4f), Vector3(0.5f, -0.5f, 0.7f), Vector3(0.0f, -1.0f, 0.0f),
                            Vector3(0.0f, -1.0f, 0.0f)};
    for (const Vector3& sun : suns) {
        SCOPED_TRACE(testing::Message() << sun.x << " " << sun.y << " " << sun.z);
        setView(box.getMin().y + size.y * 0.5f, extent);
        const bool plain = &sun == &suns[3];
        env.renderer().setGlobalLightAmbient(plain ? Color(1, 1, 1, 1) : Color(0.3f, 0.3f, 0.3f, 1));
        env.renderer().setGlobalLightDiffuse(plain ? Color(0, 0, 0, 1) : Color(0.7f, 0.7f, 0.7f, 1));
        env.renderer().setGlobalLightDirection(sun.normalizedCopy());
        const Image standin = drawStandin(tree->getStandin(), Matrix(true));
        const Image drawn = drawInto([&] { tree->render(env.renderer(), 0, 1.0f); }, depth.get());
        auto meanBrightness = [](const Image& image) {
            double sum = 0.0;
            int count = 0;
            for (int y = 0; y < Size; ++y)
                for (int x = 0; x < Size; ++x) {
                    const Rgba c = rgbaAt(image, x, y);
                    if (c.r + c.g + c.b > 0) {
                        sum += c.r + c.g + c.b;
                        ++count;
                    }
                }
            return count ? sum / count : 0.0;
        };
        const double treeMean = meanBrightness(drawn);
        const double standinMean = meanBrightness(standin);
        ASSERT_GT(treeMean, 0.0);
        // One quad stands for the whole tree, so the two agree only on the whole: within a fifth
        // (an unlit picture under a sun from above was nearly three times as bright).
        EXPECT_NEAR(standinMean / treeMean, 1.0, 0.2) << "tree " << treeMean << ", stand-in " << standinMean;
    }
}

TEST_F(TreePixels, ALoadedTreeDrawsAsTheBakedOneDid)
{
    RefPointer<Tree> tree = bakeSample();
    const ZylEngine::Math::AABB& box = tree->getBoundingBox();
    const Vector3 size = box.getMax() - box.getMin();
    const float extent = 0.55f * std::max(size.y, std::max(size.x, size.z));
    setView(box.getMin().y + size.y * 0.5f, extent);
    const Image bakedStandin = drawStandin(tree->getStandin(), Matrix(true));
    const Image bakedTree = drawInto([&] { tree->render(env.renderer(), 0, 1.0f); });

    env.writeFile("trees/sample.tree", TreeTest::saveTree(*tree));
    RefPointer<Tree> loaded(dynamic_cast<Tree*>(env.resources().getFileResource("Tree", "trees/sample.tree")));
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->isLoaded());
    const Image loadedStandin = drawStandin(loaded->getStandin(), Matrix(true));
    const Image loadedTree = drawInto([&] { loaded->render(env.renderer(), 0, 1.0f); });
    keep(loadedStandin, "tree-standin-loaded.png");

    // The picture came back through its PNG block the right way up, and the geometry with its
    // materials and textures: both draw the same pixels.
    auto differing = [](const Image& a, const Image& b) {
        int count = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const Rgba p = rgbaAt(a, x, y);
                const Rgba q = rgbaAt(b, x, y);
                count += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 6 ? 1 : 0;
            }
        return count;
    };
    EXPECT_GT(litPixels(loadedStandin), Size * Size / 50);
    EXPECT_EQ(differing(bakedStandin, loadedStandin), 0);
    EXPECT_EQ(differing(bakedTree, loadedTree), 0);
}

TEST_F(TreePixels, FromEachBakedSideTheStandinShowsNothingButTheTree)
{
    // The sample tree, and a bare one with a single long bough, which reaches further from its
    // trunk than half the width of its bounds: turned, it would cross into a neighbouring view.
    RefPointer<TreeGenerator> full = TreeBuilder::sampleGenerator(false);
    RefPointer<TreeGenerator> lopsided = TreeTest::smallTree(1, false, false);
    lopsided->getTrunk()->length = 20.0f;
    lopsided->getTrunk()->children[0]->material = full->getTrunk()->material;
    lopsided->getTrunk()->material = full->getTrunk()->material;
    int number = 0;
    for (TreeGenerator* generator : {full.get(), lopsided.get()}) {
        SCOPED_TRACE(number++);
        RefPointer<Tree> tree(new Tree());
        tree->initialize(*generator, true, 7);
        const ZylEngine::Math::AABB& box = tree->getBoundingBox();
        const Vector3 size = box.getMax() - box.getMin();
        const float extent = 0.55f * std::max(size.y, std::max(size.x, size.z) * 2.0f);
        setView(box.getMin().y + size.y * 0.5f, extent);
        for (const float turn : {0.0f, 32.0f, 172.0f, 43.0f}) {
            SCOPED_TRACE(turn);
            Matrix placement(true);
            placement.buildRotationY(turn);
            const Image standin = drawStandin(tree->getStandin(), placement);
            const Image drawn = drawInto([&] {
                env.renderer().setTransform(placement, TransformModel);
                tree->render(env.renderer(), 0, 1.0f);
                env.renderer().setTransform(Matrix(true), TransformModel);
            });
            // Stand-in pixels with no pixel of the tree itself within two pixels of them.
            int stray = 0;
            for (int y = 0; y < Size; ++y)
                for (int x = 0; x < Size; ++x) {
                    if (litPixels(standin, x, y, x + 1, y + 1) == 0)
                        continue;
                    stray += litPixels(drawn, std::max(0, x - 2), std::max(0, y - 2), std::min(Size, x + 3),
                                       std::min(Size, y + 3)) == 0 ? 1 : 0;
                }
            EXPECT_EQ(stray, 0);
            EXPECT_GT(litPixels(standin), litPixels(drawn) / 2);
        }
    }
}

TEST_F(TreePixels, AFadingTreeKeepsItsShapeAndDims)
{
    // A tree instance cross-fades its levels and follows its node's opacity: at half opacity the
    // tree and its stand-in cover the same pixels, leaves included, at about half the brightness.
    RefPointer<Tree> tree = bakeSample();
    const ZylEngine::Math::AABB& box = tree->getBoundingBox();
    const Vector3 size = box.getMax() - box.getMin();
    const float extent = 0.55f * std::max(size.y, std::max(size.x, size.z));
    setView(box.getMin().y + size.y * 0.5f, extent);
    struct Measure {
        int lit = 0;
        int leaves = 0;
        long brightness = 0;
    };
    auto measure = [](const Image& image) {
        Measure m;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const Rgba p = rgbaAt(image, x, y);
                m.lit += p.r + p.g + p.b > 0 ? 1 : 0;
                m.leaves += p.g > p.r && p.g > p.b ? 1 : 0;
                m.brightness += p.r + p.g + p.b;
            }
        return m;
    };
    for (const bool standin : {false, true}) {
        SCOPED_TRACE(standin ? "stand-in" : "level 0");
        auto drawAt = [&](float opacity) {
            if (standin)
                return drawStandin(tree->getStandin(), Matrix(true), opacity);
            return drawInto([&] { tree->render(env.renderer(), 0, opacity); });
        };
        const Measure opaque = measure(drawAt(1.0f));
        const Measure half = measure(drawAt(0.5f));
        ASSERT_GT(opaque.leaves, 50);
        EXPECT_NEAR(half.lit, opaque.lit, opaque.lit / 50);
        EXPECT_GT(half.leaves, opaque.leaves * 9 / 10);
        EXPECT_GT(half.brightness, opaque.brightness * 4 / 10);
        EXPECT_LT(half.brightness, opaque.brightness * 65 / 100);
        EXPECT_EQ(measure(drawAt(0.0f)).lit, 0);
    }
}

TEST_F(TreePixels, AZoneDrawsItsStandinsWhereItsTreesStand)
{
    RefPointer<Tree> tree = bakeSample();
    const ZylEngine::Math::AABB& box = tree->getBoundingBox();
    const Vector3 size = box.getMax() - box.getMin();
    const float extent = 0.55f * size.y;
    setView(box.getMin().y + size.y * 0.5f, extent);

    // Three trees across the view at level 1, one left out (no level), collected twice as
    // two frames would.
    const float spacing = extent * 0.6f;
    std::vector<std::unique_ptr<ZoneTreeEntry>> entries;
    for (const float x : {-spacing, 0.0f, spacing, spacing * 0.5f}) {
        Matrix placement(true);
        placement.setPosition(Vector3(x, 0.0f, 0.0f));
        entries.push_back(std::make_unique<ZoneTreeEntry>(tree.get(), placement));
    }
    ZoneTreeCollection zone;
    for (auto& entry : entries)
        zone.addEntry(entry.get());
    Image image;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        for (int i = 0; i < 3; ++i)
            entries[size_t(i)]->setLOD(1);
        ASSERT_EQ(zone.render(env.renderer(), tree.get()), 3);
        ASSERT_EQ(zone.getCount(1), 3);
        image = drawInto([&] {
            env.renderer().setOpacity(1.0f);
            env.renderer().setInstanceBuffer(zone.getInstances(1));
            env.renderer().setInstanceCount(zone.getCount(1));
            tree->getStandin().render(env.renderer());
            env.renderer().setInstanceBuffer(nullptr);
            env.renderer().setInstanceCount(0);
        });
        // A trunk at the base of each tree drawn; nothing between them, where the one left out stands.
        const int base = Size / 2 + int(size.y * 0.5f / extent * Size / 2) - 3;
        for (const float x : {-spacing, 0.0f, spacing}) {
            const int column = Size / 2 + int(std::lround(x / extent * Size / 2));
            EXPECT_GT(litPixels(image, column - 2, base - 4, column + 3, base), 0) << x;
        }
        const int between = Size / 2 + int(std::lround(spacing * 0.5f / extent * Size / 2));
        EXPECT_EQ(litPixels(image, between - 1, base - 4, between + 2, base), 0);
    }
    keep(image, "tree-zone-standins.png");
}

#endif
