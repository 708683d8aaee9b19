// The character media drawn for real: the part meshes skinned by the fur and eye shaders through
// the Direct3D 9 renderer on OpenGL (headless EGL), the preview platform and creatures through
// the common shader. Pictures are kept in the build tree for a person to look at.
#include <gtest/gtest.h>

#if ZYL_HAVE_D3D9_RENDERER

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CharacterMedia.h"
#include "RendererEnvironment.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Images/PNGImageCodec.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Mesh/Skeleton.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/EyePosProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightAmbientProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDiffuseProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDirectionProgramParamProvider.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/ModelProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/OpacityProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Shading/SkinPaletteProgramParamProvider.h"

using namespace ZylGraphics;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

constexpr int Size = 512;
const std::filesystem::path Generated = ZYL_CHARACTER_MEDIA_DIR;
const Color Background(0.1f, 0.12f, 0.16f, 1.0f);

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The animation of that name in the character media's table; null when there is none.
const CharacterMedia::AnimationRow* animationNamed(const std::string& name)
{
    for (const auto& row : CharacterMedia::animationTable())
        if (row.name == name)
            return &row;
    return nullptr;
}

Image decodePNG(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = readFile(path);
    ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
    Image image;
    PNGImageCodec().decode(image, stream);
    return image;
}

class CharacterRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerImageCodecs();
        env.openHeadless(Size, Size);
        ZylEngine::Services::ClassFactory::Get().addClass<Shader>("Shader", "RefCounted,Resource");
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
        service = new GraphicsService();
        env.core().addService("GraphicsService", service);
        service->setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
        service->setParameterProvider("modelMatrix", new ModelProgramParamProvider());
        service->setParameterProvider("skinPalette", new SkinPaletteProgramParamProvider());
        service->setParameterProvider("globalLightDirection", new GlobalLightDirectionProgramParamProvider());
        service->setParameterProvider("globalLightDiffuse", new GlobalLightDiffuseProgramParamProvider());
        service->setParameterProvider("globalLightAmbient", new GlobalLightAmbientProgramParamProvider());
        service->setParameterProvider("eyepos", new EyePosProgramParamProvider());
        service->setParameterProvider("opacity", new OpacityProgramParamProvider());
        target = RefPointer<Texture>(dynamic_cast<Texture*>(env.resources().createResource("Texture", "character-target")));
        target->initialize(Size, Size, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
        Renderer& r = env.renderer();
        r.setGlobalLightDirection(Vector3(-0.3f, -0.4f, -0.85f).normalizedCopy());
        r.setGlobalLightDiffuse(Color(0.8f, 0.8f, 0.8f, 1.0f));
        r.setGlobalLightAmbient(Color(0.35f, 0.35f, 0.38f, 1.0f));
        r.setOpacity(1.0f);
    }

    /// An orthographic view from +Z of the square centred on (cx, cy) with half-side extent; the
    /// camera stands 100 units in front of the origin and sees 200 units deep.
    void setView(float cx, float cy, float extent)
    {
        Matrix view(true);
        view.m[14] = -100.0f;
        Matrix projection(true);
        projection.m[0] = 1.0f / extent;
        projection.m[5] = 1.0f / extent;
        projection.m[10] = -1.0f / 200.0f;
        projection.m[12] = -cx / extent;
        projection.m[13] = -cy / extent;
        projection.m[14] = 0.0f;
        env.renderer().setTransform(projection, TransformProjection);
        env.renderer().setTransform(view, TransformView);
    }

    RefPointer<Mesh> mesh(const std::string& relative)
    {
        const std::vector<uint8_t> bytes = readFile(Generated / relative);
        RefPointer<Mesh> m(new Mesh());
        ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
        m->_finalize(&stream, nullptr);
        m->setLoaded(true);
        return m;
    }

    RefPointer<Texture> texture(const Image& image, const std::string& name)
    {
        RefPointer<Texture> t(dynamic_cast<Texture*>(env.resources().createResource("Texture", name)));
        Image bgra(image);
        bgra.convert(PixelFormat::BGRA8);
        t->upload(bgra, false);
        t->setLoaded(true);
        return t;
    }

    /// A plain white texture under the name.
    RefPointer<Texture> whiteTexture(const std::string& name)
    {
        Image white;
        std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
        white.setData(pixels.data(), 16, 16, 1, PixelFormat::BGRA8);
        return texture(white, name);
    }

    RefPointer<Material> material(const std::string& shader, Texture* diffuse, const Color& shading)
    {
        RefPointer<Material> m(new Material());
        m->setShader(shader);
        m->setTexture("diffusetexture", diffuse);
        m->setColor("shading", shading);
        return m;
    }

    /// The skin layer as the body's texture compositor lays it: the grey base tinted by the skin
    /// colour, the underside mask in a light belly colour on top.
    Image skinLayer(const Color& skin)
    {
        const Image base = decodePNG(Generated / "characters/veskari/textures/skin_base.png");
        const Image underside = decodePNG(Generated / "characters/veskari/textures/underside.png");
        Image out(base);
        const Color belly(0.95f, 0.9f, 0.8f, 1.0f);
        for (int y = 0; y < base.getHeight(); ++y)
            for (int x = 0; x < base.getWidth(); ++x) {
                const Color b = base.getPixel(x, y);
                const float w = underside.getPixel(x, y).a;
                Color c(b.r * skin.r, b.g * skin.g, b.b * skin.b, 1.0f);
                c = Color(c.r + (belly.r - c.r) * w, c.g + (belly.g - c.g) * w, c.b + (belly.b - c.b) * w, 1.0f);
                out.setPixel(x, y, c);
            }
        return out;
    }

    /// Draws the dressed character of one sex posed by Idle at 1 s (and Wave at waveTime when
    /// given) into the target and reads it back.
    Image drawCharacter(const std::string& sex, float waveTime, const Color& skin, const std::string& picture)
    {
        RefPointer<Mesh> skeletonMesh = mesh("characters/veskari/meshes/skeleton.mesh");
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
        play(sex == "male" ? "Idle_Male" : "Idle", 1.0f, ZylEngine::Tools::Replace);
        if (waveTime >= 0.0f)
            play("Wave", waveTime, ZylEngine::Tools::Blend);

        const std::string textures = "characters/veskari/textures/";
        RefPointer<Texture> skinTexture = texture(skinLayer(skin), "skin-" + picture);
        RefPointer<Texture> eyeTexture = texture(decodePNG(Generated / (textures + "eye_base.png")), "eye-" + picture);
        RefPointer<Texture> hairTexture = texture(decodePNG(Generated / (textures + "hair.png")), "hair-" + picture);
        RefPointer<Texture> clothTexture =
            texture(decodePNG(Generated / (textures + "clothes.png")), "clothes-" + picture);
        struct Part {
            std::string mesh;
            RefPointer<Material> material;
        };
        const std::string meshes = "characters/veskari/meshes/";
        const Part parts[] = {
            {meshes + "body_" + sex + ".mesh", material("shaders/fur_base.shader", skinTexture.get(), Color(1, 1, 1, 1))},
            {meshes + "eyes.mesh", material("shaders/eye.shader", eyeTexture.get(), Color(1, 1, 1, 1))},
            {meshes + (sex == "male" ? "hair_short.mesh" : "hair_long.mesh"),
             material("shaders/fur_base.shader", hairTexture.get(), Color(0.45f, 0.3f, 0.2f, 1))},
            {meshes + "clothes_" + sex + ".mesh",
             material("shaders/fur_base.shader", clothTexture.get(), Color(0.3f, 0.45f, 0.75f, 1))},
        };

        setView(0.0f, 36.0f, 40.0f);
        env.renderer().setTransform(Matrix(true), TransformModel);
        env.renderer().setRenderTarget(0, target.get(), 0, true);
        env.renderer().setClearColor(Background);
        env.renderer().clear(ClearColor | ClearDepth);
        for (const Part& part : parts) {
            EXPECT_NE(part.material->getRenderTechnique(), nullptr) << part.mesh;
            RefPointer<MeshInstance> instance(new MeshInstance());
            instance->setMesh(mesh(part.mesh).get());
            instance->setMaterial(part.material.get());
            instance->setSkeleton(skeleton.get());
            instance->render(env.renderer(), *camera);
        }
        Image image;
        target->save(image);
        keep(image, "character-" + picture + ".png");
        return image;
    }

    /// The skeleton of skeleton.mesh posed by one animation at a time (0 to 1 of its length) the
    /// way the character plays it: a base animation alone, a gesture blended over the idle of
    /// the sex, a fidget added to it.
    RefPointer<Skeleton> posed(const std::string& sex, const CharacterMedia::AnimationRow& row, float phase)
    {
        if (!skeletonMesh)
            skeletonMesh = mesh("characters/veskari/meshes/skeleton.mesh");
        MeshLOD& source = *skeletonMesh->getLOD(0);
        RefPointer<Skeleton> skeleton(new Skeleton());
        source.getSkeleton()->clone(*skeleton);
        auto play = [&](const std::string& name, float fraction, ZylEngine::Tools::AnimationBlendMode mode) {
            RefPointer<ZylEngine::Tools::Animation> animation(new ZylEngine::Tools::Animation());
            source.getAnimationMap().at(name)->clone(animation.get());
            for (auto& [bone, object] : animation->getObjects())
                object->setObject(skeleton->findBone(bone));
            const float length = animation->getEndTime() - animation->getStartTime();
            animation->setCurrentTime(animation->getStartTime() + length * fraction, true, 1.0f, mode);
        };
        if (row.kind == CharacterMedia::LayerKind::Base) {
            play(row.name, phase, ZylEngine::Tools::Replace);
        } else {
            play(sex == "male" ? "Idle_Male" : "Idle", phase, ZylEngine::Tools::Replace);
            play(row.name, phase,
                 row.kind == CharacterMedia::LayerKind::Gesture ? ZylEngine::Tools::Blend : ZylEngine::Tools::Additive);
        }
        return skeleton;
    }

    struct Drawn {
        std::string mesh;
        Material* material;
    };

    /// Draws skinned parts on one skeleton, the figure turned by yaw degrees about Y (0 faces
    /// the camera, -90 shows its left side), over a clear colour.
    Image drawParts(const std::vector<Drawn>& parts, Skeleton* skeleton, float yaw, const Color& clear)
    {
        ZylEngine::Math::Quaternion turn;
        turn.setRotationY(yaw * 3.14159265f / 180.0f);
        env.renderer().setTransform(Matrix(turn), TransformModel);
        env.renderer().setRenderTarget(0, target.get(), 0, true);
        env.renderer().setClearColor(clear);
        env.renderer().clear(ClearColor | ClearDepth);
        for (const Drawn& part : parts) {
            auto& loaded = meshes[part.mesh];
            if (!loaded)
                loaded = mesh(part.mesh);
            RefPointer<MeshInstance> instance(new MeshInstance());
            instance->setMesh(loaded.get());
            instance->setMaterial(part.material);
            instance->setSkeleton(skeleton);
            instance->render(env.renderer(), *camera);
        }
        Image image;
        target->save(image);
        return image;
    }

    /// The textured, dressed character of one sex: the materials the pictures use.
    struct Dressed {
        RefPointer<Texture> skin, eye, hair, cloth;
        RefPointer<Material> body, eyes, hairs, clothes;
        std::vector<Drawn> parts;
    };

    Dressed dressed(const std::string& sex, const std::string& tag)
    {
        const std::string textures = "characters/veskari/textures/";
        const std::string meshes = "characters/veskari/meshes/";
        Dressed d;
        d.skin = texture(skinLayer(Color(0.62f, 0.45f, 0.3f, 1.0f)), "skin-" + tag);
        d.eye = texture(decodePNG(Generated / (textures + "eye_base.png")), "eye-" + tag);
        d.hair = texture(decodePNG(Generated / (textures + "hair.png")), "hair-" + tag);
        d.cloth = texture(decodePNG(Generated / (textures + "clothes.png")), "clothes-" + tag);
        d.body = material("shaders/fur_base.shader", d.skin.get(), Color(1, 1, 1, 1));
        d.eyes = material("shaders/eye.shader", d.eye.get(), Color(1, 1, 1, 1));
        d.hairs = material("shaders/fur_base.shader", d.hair.get(), Color(0.45f, 0.3f, 0.2f, 1));
        d.clothes = material("shaders/fur_base.shader", d.cloth.get(),
                             sex == "male" ? Color(0.3f, 0.45f, 0.75f, 1) : Color(0.7f, 0.3f, 0.4f, 1));
        d.parts = {{meshes + "body_" + sex + ".mesh", d.body.get()},
                   {meshes + "eyes.mesh", d.eyes.get()},
                   {meshes + (sex == "male" ? "hair_short.mesh" : "hair_long.mesh"), d.hairs.get()},
                   {meshes + "clothes_" + sex + ".mesh", d.clothes.get()}};
        return d;
    }

    static void keep(const Image& image, const std::string& name)
    {
        Image opaque(image);
        opaque.setAlpha(1.0f);
        const std::filesystem::path folder = std::filesystem::path(ZYL_TEST_BINARY_DIR) / "charmedia-previews";
        std::filesystem::create_directories(folder);
        opaque.save((folder / name).string());
    }

    static bool isBackground(const Image& image, int x, int y)
    {
        const Color c = image.getPixel(x, y);
        return std::fabs(c.r - Background.r) < 0.02f && std::fabs(c.g - Background.g) < 0.02f &&
               std::fabs(c.b - Background.b) < 0.02f;
    }

    RendererTest::Environment env;
    GraphicsService* service = nullptr;
    RefPointer<Mesh> skeletonMesh;
    std::map<std::string, RefPointer<Mesh>> meshes;
    RefPointer<Texture> target;
    RefPointer<Camera> camera{new Camera()};
};

/// Pixel row and column of a model-space point in the character view (x -40..40, y -4..76).
int rowOf(float y)
{
    return int((1.0f - (y + 4.0f) / 80.0f) * Size);
}

int columnOf(float x)
{
    return int((x + 40.0f) / 80.0f * Size);
}

struct Silhouette {
    int covered = 0, top = Size, bottom = -1;
    double centreX = 0;
};

Silhouette silhouette(const Image& image, bool (*background)(const Image&, int, int))
{
    Silhouette s;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (!background(image, x, y)) {
                ++s.covered;
                s.centreX += x;
                s.top = std::min(s.top, y);
                s.bottom = std::max(s.bottom, y);
            }
    if (s.covered)
        s.centreX /= s.covered;
    return s;
}

TEST_F(CharacterRender, DressedFiguresStandCentredWaveTheRightArmAndDifferBySex)
{
    const Color tan(0.55f, 0.42f, 0.3f, 1.0f);
    std::map<std::string, Image> idle, wave;
    for (const std::string sex : {"female", "male"}) {
        SCOPED_TRACE(sex);
        idle[sex] = drawCharacter(sex, -1.0f, tan, "idle-" + sex);
        wave[sex] = drawCharacter(sex, 0.75f, tan, "wave-" + sex);

        const Silhouette s = silhouette(idle[sex], isBackground);
        const float fraction = float(s.covered) / float(Size * Size);
        EXPECT_GT(fraction, 0.06f);
        EXPECT_LT(fraction, 0.35f);
        EXPECT_NEAR(s.centreX, Size / 2.0, Size * 0.03);
        // Feet on the ground in the bottom third, the head near the top.
        EXPECT_NEAR(s.bottom, rowOf(0.0f), 8);
        EXPECT_GT(s.bottom, Size * 2 / 3);
        EXPECT_NEAR(s.top, rowOf(71.5f), 14);

        int rightArm = 0, elsewhere = 0, feet = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                if (isBackground(idle[sex], x, y) == isBackground(wave[sex], x, y))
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
    }
    int differing = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            differing += isBackground(idle["female"], x, y) != isBackground(idle["male"], x, y);
    EXPECT_GT(differing, 1500);
}

TEST_F(CharacterRender, ASkinColourChangeInTheTextureLayerRecoloursTheBody)
{
    const Image tan = drawCharacter("male", -1.0f, Color(0.55f, 0.42f, 0.3f, 1.0f), "skin-tan");
    const Image blue = drawCharacter("male", -1.0f, Color(0.2f, 0.35f, 0.8f, 1.0f), "skin-blue");
    // The upper arm below the sleeve is bare skin.
    const int x = columnOf(8.3f), y = rowOf(45.5f);
    const Color a = tan.getPixel(x, y), b = blue.getPixel(x, y);
    EXPECT_GT(a.r, a.b);
    EXPECT_GT(b.b, b.r);
    // The trousers keep their colour.
    const Color ca = tan.getPixel(columnOf(4.0f), rowOf(25.0f)), cb = blue.getPixel(columnOf(4.0f), rowOf(25.0f));
    EXPECT_NEAR(ca.r, cb.r, 0.02f);
    EXPECT_NEAR(ca.b, cb.b, 0.02f);
}

/// Side by side, left to right, into one picture of the given width.
Image strip(const std::vector<Image>& images)
{
    Image out;
    const int w = images.front().getWidth(), h = images.front().getHeight();
    std::vector<uint32_t> pixels(size_t(w) * images.size() * size_t(h), 0xFF000000u);
    out.setData(pixels.data(), w * int(images.size()), h, 1, PixelFormat::BGRA8);
    for (size_t i = 0; i < images.size(); ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.setPixel(int(i) * w + x, y, images[i].getPixel(x, y));
    return out;
}

TEST_F(CharacterRender, PicturesOfBothSexesFromThreeSidesWalkingAndSeated)
{
    // Kept in the build tree for a person to look at; checked here only for a figure in each.
    const CharacterMedia::AnimationRow* idle = animationNamed("Idle");
    const CharacterMedia::AnimationRow* walk = animationNamed("WalkForward");
    const CharacterMedia::AnimationRow* sit = animationNamed("Sitting");
    ASSERT_TRUE(idle && walk && sit);
    setView(0.0f, 36.0f, 40.0f);
    for (const std::string sex : {"female", "male"}) {
        SCOPED_TRACE(sex);
        Dressed d = dressed(sex, "views-" + sex);
        RefPointer<Skeleton> still = posed(sex, *idle, 0.25f);
        std::vector<Image> views;
        for (float yaw : {0.0f, -35.0f, -90.0f}) {
            views.push_back(drawParts(d.parts, still.get(), yaw, Background));
            const Silhouette s = silhouette(views.back(), isBackground);
            EXPECT_GT(s.covered, Size * Size / 25);
        }
        keep(strip(views), "views-" + sex + ".png");
        std::vector<Image> steps;
        for (int k = 0; k < 4; ++k) {
            RefPointer<Skeleton> step = posed(sex, *walk, float(k) / 4.0f);
            steps.push_back(drawParts(d.parts, step.get(), -90.0f, Background));
        }
        keep(strip(steps), "walk-" + sex + ".png");
        // Seated, where the skirt lies on the lap and the seat.
        RefPointer<Skeleton> seated = posed(sex, *sit, 0.25f);
        std::vector<Image> sides;
        for (float yaw : {0.0f, -35.0f, -90.0f})
            sides.push_back(drawParts(d.parts, seated.get(), yaw, Background));
        keep(strip(sides), "sit-" + sex + ".png");
    }
    // The face at thumbnail size: the head alone filling a quarter of a 512 picture.
    setView(0.0f, 64.5f, 10.0f);
    Dressed d = dressed("female", "face");
    RefPointer<Skeleton> still = posed("female", *idle, 0.0f);
    keep(drawParts(d.parts, still.get(), -15.0f, Background), "face-female.png");
    // And in profile, where an eye standing out of the face shows.
    keep(drawParts(d.parts, still.get(), -90.0f, Background), "face-female-side.png");
}

TEST_F(CharacterRender, TheFaceShowsTheEyesFromTheFrontAndHidesAllButTheirFrontsInProfile)
{
    // The head close up drawn with and without the eyes: the pixels that differ are the eye a
    // player sees, counted against the eyes' own outline drawn alone. From the front the eyes
    // show through their openings; in profile the lid and the face round the socket hide all but
    // a sliver of the near eye's front. An eye standing out of the side of the face shows there
    // as a patch of its white.
    const CharacterMedia::AnimationRow* idle = animationNamed("Idle");
    ASSERT_TRUE(idle);
    setView(0.0f, 64.5f, 10.0f);
    Dressed d = dressed("female", "eye-share");
    RefPointer<Skeleton> still = posed("female", *idle, 0.0f);
    std::vector<Drawn> withoutEyes, eyesAlone;
    for (const Drawn& part : d.parts)
        (part.material == d.eyes.get() ? eyesAlone : withoutEyes).push_back(part);
    ASSERT_EQ(eyesAlone.size(), 1u);
    auto shown = [&](float yaw) {
        const Image all = drawParts(d.parts, still.get(), yaw, Background);
        const Image without = drawParts(withoutEyes, still.get(), yaw, Background);
        const Image alone = drawParts(eyesAlone, still.get(), yaw, Background);
        int seen = 0, outline = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const Color a = all.getPixel(x, y), b = without.getPixel(x, y);
                seen += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.02f;
                outline += !isBackground(alone, x, y);
            }
        return float(seen) / float(std::max(outline, 1));
    };
    const float front = shown(-15.0f), profile = shown(-90.0f);
    EXPECT_GT(front, 0.1f) << "of the eyes' outline shows from the front";
    EXPECT_LT(profile, 0.1f) << "of the eyes' outline shows in profile";
}

TEST_F(CharacterRender, ClothesHideTheBodyFromEverySideInEveryAnimationAndBuild)
{
    // Each sex in its clothes, each animation at eight phases, seen from the front, both sides
    // and the back, slim and heavy, with a flat and a round belly: drawn with the skin the
    // clothes must hide red, the bare rest of the body green and the clothes blue. A red pixel
    // is skin a player sees where the clothes should be: poking through them, or left bare
    // where they slid off it. The share is counted against the clothes' own pixels. The sixteen
    // views of one pose share one picture, a 192-pixel tile each; a pose that skins the
    // covered skin and the clothes as one already drawn did (it moves only bare parts: the
    // face, a tail tip) is drawn once.
    constexpr int Tile = 192, Columns = 4;
    const float yaws[Columns] = {0.0f, -90.0f, 180.0f, 90.0f};
    const char* const views[Columns] = {"front", "left", "back", "right"};
    const std::vector<std::pair<std::string, std::map<std::string, float>>> builds = {
        {"slim, flat belly", {{"Build", -1.0f}, {"Belly", -1.0f}}},
        {"slim, round belly", {{"Build", -1.0f}, {"Belly", 1.0f}}},
        {"heavy, flat belly", {{"Build", 1.0f}, {"Belly", -1.0f}}},
        {"heavy, round belly", {{"Build", 1.0f}, {"Belly", 1.0f}}},
    };
    const int rows = int(builds.size());
    RefPointer<Texture> sheet(dynamic_cast<Texture*>(env.resources().createResource("Texture", "clipping-sheet")));
    sheet->initialize(Tile * Columns, Tile * rows, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);

    RefPointer<Texture> white = whiteTexture("flat");
    RefPointer<Material> bodyColour = material("shaders/fur_base.shader", white.get(), Color(1, 0, 0, 1));
    RefPointer<Material> clothesColour = material("shaders/fur_base.shader", white.get(), Color(0, 0, 1, 1));
    RefPointer<Material> bareColour = material("shaders/fur_base.shader", white.get(), Color(0, 1, 0, 1));

    // The sheet shows model x from -40 to 280 and y from 76 down to -244: tile (row, column)
    // holds the figure moved 80 units right per column and 80 down per row.
    const float span = 80.0f;
    {
        Matrix view(true);
        view.m[14] = -100.0f;
        Matrix projection(true);
        projection.m[0] = 2.0f / (span * Columns);
        projection.m[5] = 2.0f / (span * float(rows));
        projection.m[10] = -1.0f / 200.0f;
        projection.m[12] = -(-40.0f + span * Columns / 2.0f) * projection.m[0];
        projection.m[13] = -(76.0f - span * float(rows) / 2.0f) * projection.m[5];
        env.renderer().setTransform(projection, TransformProjection);
        env.renderer().setTransform(view, TransformView);
    }
    auto place = [&](int row, int column) {
        ZylEngine::Math::Quaternion turn;
        turn.setRotationY(yaws[column] * 3.14159265f / 180.0f);
        Matrix model(turn);
        model.m[12] = span * float(column);
        model.m[13] = -span * float(row);
        return model;
    };

    const std::string meshes = "characters/veskari/meshes/";
    for (const std::string sex : {"female", "male"}) {
        SCOPED_TRACE(sex);
        auto bodyPart = [&](bool covered) {
            ZylMeshWriter::MeshFile file;
            file.addLOD(ZylMeshWriter::SectionKind::Mesh5, CharacterMedia::buildCoveredBodyLOD("clothes_" + sex, covered));
            RefPointer<Mesh> part(new Mesh());
            ZylEngine::IO::MemoryStream stream(file.bytes().data(), long(file.bytes().size()));
            part->_finalize(&stream, nullptr);
            part->setLoaded(true);
            return part;
        };
        RefPointer<Mesh> under = bodyPart(true), bare = bodyPart(false);
        RefPointer<Mesh> clothes = mesh(meshes + "clothes_" + sex + ".mesh");

        // The bones that skin either mesh: only their part of the palette changes the picture.
        std::set<int> used;
        for (MeshLOD* lod : {under->getLOD(0), clothes->getLOD(0)}) {
            const uint8_t* bytes = lod->getVertexCache().get();
            const size_t count = lod->getVertexCache().getSize() / CharacterMedia::SkinnedVertexSize;
            for (size_t v = 0; v < count; ++v) {
                float w[4];
                uint16_t index[4];
                std::memcpy(w, bytes + v * CharacterMedia::SkinnedVertexSize + 32, 16);
                std::memcpy(index, bytes + v * CharacterMedia::SkinnedVertexSize + 48, 8);
                for (int k = 0; k < 4; ++k)
                    if (w[k] > 0.0f)
                        used.insert(index[k]);
            }
        }

        struct Placed {
            RefPointer<MeshInstance> under, bare, clothes;
            Matrix model[Columns];
        };
        std::vector<Placed> placed(static_cast<size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            Placed& p = placed[size_t(row)];
            p.under = new MeshInstance();
            p.under->setMesh(under.get());
            p.under->setMaterial(bodyColour.get());
            p.under->applyMorphs(builds[size_t(row)].second);
            p.bare = new MeshInstance();
            p.bare->setMesh(bare.get());
            p.bare->setMaterial(bareColour.get());
            p.bare->applyMorphs(builds[size_t(row)].second);
            p.clothes = new MeshInstance();
            p.clothes->setMesh(clothes.get());
            p.clothes->setMaterial(clothesColour.get());
            p.clothes->applyMorphs(builds[size_t(row)].second);
            for (int column = 0; column < Columns; ++column)
                p.model[column] = place(row, column);
        }
        auto drawSheet = [&](Skeleton* skeleton) {
            env.renderer().setRenderTarget(0, sheet.get(), 0, true);
            env.renderer().setClearColor(Color(0, 0, 0, 1));
            env.renderer().clear(ClearColor | ClearDepth);
            for (Placed& p : placed)
                for (int column = 0; column < Columns; ++column) {
                    env.renderer().setTransform(p.model[column], TransformModel);
                    for (MeshInstance* instance : {p.under.get(), p.bare.get(), p.clothes.get()}) {
                        instance->setSkeleton(skeleton);
                        instance->render(env.renderer(), *camera);
                    }
                }
            Image image;
            sheet->save(image);
            return image;
        };

        struct Worst {
            float share = -1.0f;
            std::string frame;
            Image both;
            int row = 0, column = 0;
        } worst;
        std::set<std::vector<int32_t>> drawn;
        std::vector<std::string> failures;
        std::map<std::string, float> worstOf;
        int sheets = 0;
        for (const auto& row : CharacterMedia::animationTable())
            for (int phase = 0; phase < 8; ++phase) {
                RefPointer<Skeleton> skeleton = posed(sex, row, float(phase) / 8.0f);
                skeleton->buildMatrixPalette();
                std::vector<int32_t> key;
                for (int bone : used)
                    for (float value : skeleton->getMatrixPalette()[bone].m)
                        key.push_back(int32_t(std::lround(value * 2000.0f)));
                if (!drawn.insert(key).second)
                    continue;
                ++sheets;
                const Image both = drawSheet(skeleton.get());
                ASSERT_EQ(both.getFormat(), PixelFormat::BGRA8);
                const int width = both.getWidth();
                for (int r = 0; r < rows; ++r)
                    for (int column = 0; column < Columns; ++column) {
                        int region = 0, showing = 0;
                        for (int y = r * Tile; y < (r + 1) * Tile; ++y) {
                            const uint8_t* b = both.getData() + (size_t(y) * size_t(width) + size_t(column * Tile)) * 4;
                            for (int x = 0; x < Tile; x++, b += 4) {
                                // BGRA: red is covered skin, blue the clothes.
                                if (b[2] > std::max(b[0], b[1]) + 8)
                                    ++showing;
                                else if (b[0] > std::max(b[1], b[2]) + 8)
                                    ++region;
                            }
                        }
                        const std::string frame = std::string(row.name) + " phase " + std::to_string(phase) + ", " +
                                                  builds[size_t(r)].first + ", " + views[column];
                        if (region < 1000) {
                            failures.push_back(frame + ": the clothes cover only " + std::to_string(region) + " pixels");
                            continue;
                        }
                        const float share = float(showing) / float(region);
                        if (share >= 0.005f)
                            failures.push_back(frame + ": " + std::to_string(showing) + " of " +
                                               std::to_string(region) + " pixels show the body");
                        worstOf[row.name] = std::max(worstOf[row.name], share);
                        if (share > worst.share)
                            worst = {share, frame, both, r, column};
                    }
            }
        EXPECT_TRUE(failures.empty()) << failures.size() << " views show the body through the clothes, first "
                                      << (failures.empty() ? "" : failures.front()) << ", worst " << worst.frame
                                      << " at " << worst.share * 100.0f << " %";
        for (size_t i = 1; i < std::min<size_t>(failures.size(), 12); ++i)
            ADD_FAILURE() << failures[i];
        // The worst view.
        auto crop = [&](const Image& from) {
            Image out;
            std::vector<uint32_t> tile(size_t(Tile) * Tile, 0xFF000000u);
            out.setData(tile.data(), Tile, Tile, 1, PixelFormat::BGRA8);
            for (int y = 0; y < Tile; ++y)
                for (int x = 0; x < Tile; ++x)
                    out.setPixel(x, y, from.getPixel(worst.column * Tile + x, worst.row * Tile + y));
            return out;
        };
        keep(crop(worst.both), "clipping-worst-" + sex + ".png");
        std::printf("%s: %d poses drawn; worst view %s shows %.3f %% body\n", sex.c_str(), sheets,
                    worst.frame.c_str(), worst.share * 100.0f);
        std::printf("%s, worst view per animation:", sex.c_str());
        for (const auto& [name, share] : worstOf)
            std::printf(" %s %.3f %%", name.c_str(), share * 100.0f);
        std::printf("\n");
    }
}

TEST_F(CharacterRender, SeatedTheSkirtRestsOnTheSeatInsteadOfHangingThroughIt)
{
    // Seen from the side, sitting: the thighs lie level on a seat at the height of their
    // undersides and the shins hang in front of it to the floor. Below the thighs the skirt may
    // lie on the seat, not hang through it; in front of the seat, over the shins, it may fall.
    const CharacterMedia::AnimationRow* sit = animationNamed("Sitting");
    ASSERT_TRUE(sit);
    RefPointer<Texture> white = whiteTexture("flat");
    RefPointer<Material> bodyColour = material("shaders/fur_base.shader", white.get(), Color(1, 0, 0, 1));
    RefPointer<Material> clothesColour = material("shaders/fur_base.shader", white.get(), Color(0, 0, 1, 1));
    const std::string meshes = "characters/veskari/meshes/";
    RefPointer<Mesh> body = mesh(meshes + "body_female.mesh"), clothes = mesh(meshes + "clothes_female.mesh");
    RefPointer<Skeleton> seated = posed("female", *sit, 0.25f);
    setView(0.0f, 36.0f, 40.0f);
    ZylEngine::Math::Quaternion turn;
    turn.setRotationY(-3.14159265f / 2.0f);
    for (const auto& build : std::vector<std::map<std::string, float>>{
             {{"Build", -1.0f}, {"Belly", -1.0f}}, {{"Build", 1.0f}, {"Belly", 1.0f}}}) {
        SCOPED_TRACE(build.at("Build") < 0.0f ? "slim" : "heavy");
        env.renderer().setTransform(Matrix(turn), TransformModel);
        env.renderer().setRenderTarget(0, target.get(), 0, true);
        env.renderer().setClearColor(Color(0, 0, 0, 1));
        env.renderer().clear(ClearColor | ClearDepth);
        for (auto [part, colour] : {std::pair{body.get(), bodyColour.get()}, {clothes.get(), clothesColour.get()}}) {
            RefPointer<MeshInstance> instance(new MeshInstance());
            instance->setMesh(part);
            instance->setMaterial(colour);
            instance->applyMorphs(build);
            instance->setSkeleton(seated.get());
            instance->render(env.renderer(), *camera);
        }
        Image image;
        target->save(image);
        keep(image, std::string("sit-side-") + (build.at("Build") < 0.0f ? "slim" : "heavy") + ".png");
        ASSERT_EQ(image.getFormat(), PixelFormat::BGRA8);
        // The lowest body and skirt pixel of each column (BGRA: red the body, blue the skirt).
        std::vector<int> lowestBody(Size, -1), lowestSkirt(Size, -1);
        for (int y = 0; y < Size; ++y) {
            const uint8_t* b = image.getData() + size_t(y) * Size * 4;
            for (int x = 0; x < Size; ++x, b += 4) {
                if (b[2] > std::max(b[0], b[1]) + 8)
                    lowestBody[size_t(x)] = y;
                else if (b[0] > std::max(b[1], b[2]) + 8)
                    lowestSkirt[size_t(x)] = y;
            }
        }
        // The seat: the lowest the body comes under the skirt, away from the shins.
        auto underSeat = [&](int x) { return lowestSkirt[size_t(x)] >= 0 && lowestBody[size_t(x)] < rowOf(8.0f); };
        int seat = -1, columns = 0;
        for (int x = 0; x < Size; ++x)
            if (underSeat(x)) {
                seat = std::max(seat, lowestBody[size_t(x)]);
                ++columns;
            }
        ASSERT_GT(columns, 60);
        ASSERT_GT(seat, rowOf(19.0f));
        int deepest = 0;
        for (int x = 0; x < Size; ++x)
            if (underSeat(x))
                deepest = std::max(deepest, lowestSkirt[size_t(x)] - seat);
        // A unit of give, where the cloth is pressed into the seat.
        EXPECT_LE(float(deepest) / Size * 80.0f, 1.0f) << "the skirt hangs through the seat";
    }
}

TEST_F(CharacterRender, PlatformAndCreaturesDrawInTheirPreviewOrientation)
{
    RefPointer<Texture> white = whiteTexture("white");
    // The white default texture the graphics service sets up with its renderer: the specular map
    // these materials leave unset samples it.
    env.resources().setDefaultResource("Texture", white.get());
    auto draw = [&](const std::string& file, Material& m, const Matrix& model) {
        env.renderer().setTransform(model, TransformModel);
        env.renderer().setRenderTarget(0, target.get(), 0, true);
        env.renderer().setClearColor(Background);
        env.renderer().clear(ClearColor | ClearDepth);
        RefPointer<MeshInstance> instance(new MeshInstance());
        instance->setMesh(mesh(file).get());
        instance->setMaterial(&m);
        instance->render(env.renderer(), *camera);
        Image image;
        target->save(image);
        return image;
    };

    // Creatures: scale 0.3, turned -90 degrees about X; a light shading so they show.
    for (const std::string name : {"tovvi", "malquo"}) {
        SCOPED_TRACE(name);
        RefPointer<Material> m = material("shaders/common.shader", white.get(), Color(0.8f, 0.8f, 0.8f, 1.0f));
        m->setFloat("backlightingstr", 0.1f);
        m->setFloat("backlightingsize", 0.01f);
        ASSERT_NE(m->getRenderTechnique(), nullptr);
        ZylEngine::Math::Quaternion turn;
        turn.setRotationX(-3.14159265f / 2.0f);
        Matrix model(turn);
        Matrix scale(true);
        scale.m[0] = scale.m[5] = scale.m[10] = 0.3f;
        model = scale * model;
        setView(0.0f, 0.9f, 1.0f); // x -1..1, y -0.1..1.9
        const Image image = draw("meshes/" + name + ".mesh", *m, model);
        keep(image, "creature-" + name + ".png");
        const Silhouette s = silhouette(image, isBackground);
        ASSERT_GT(s.covered, 2000);
        // Standing on y = 0, up to about 1.6 high: upright, not lying or upside down.
        const int ground = int((1.0f - (0.0f + 0.1f) / 2.0f) * Size);
        const int height = int(1.6f / 2.0f * Size);
        EXPECT_NEAR(s.bottom, ground, 12);
        EXPECT_NEAR(s.bottom - s.top, height, 60);
        EXPECT_NEAR(s.centreX, Size / 2.0, Size * 0.06);
    }

    // The platform: scale 0.05, its top face turned towards the camera; the texture's alpha
    // lets the background through its rim and blends its middle.
    {
        const std::vector<uint8_t> dds = readFile(Generated / "meshes/character_platform/character_platform.dds");
        Image platformImage;
        platformImage.setData(dds.data() + 128, 256, 256, 1, PixelFormat::BGRA8);
        RefPointer<Texture> platformTexture = texture(platformImage, "platform");
        RefPointer<Material> m = material("shaders/common.shader", platformTexture.get(), Color(1, 1, 1, 1));
        ZylEngine::Math::Quaternion tilt;
        tilt.setRotationX(3.14159265f / 2.0f);
        Matrix model(tilt);
        Matrix scale(true);
        scale.m[0] = scale.m[5] = scale.m[10] = 0.05f;
        model = scale * model;
        setView(0.0f, 0.0f, 1.0f);
        const Image image = draw("meshes/character_platform/character_platform.mesh", *m, model);
        keep(image, "platform.png");
        const Color middle = image.getPixel(Size / 2 + 20, Size / 2 + 20);
        EXPECT_FALSE(isBackground(image, Size / 2 + 20, Size / 2 + 20));
        EXPECT_GT(middle.r, Background.r + 0.2f);
        EXPECT_TRUE(isBackground(image, 5, 5));
        // The disc is 1.6 across: 410 pixels of the 512 that show 2 units.
        const Silhouette s = silhouette(image, isBackground);
        EXPECT_NEAR(s.bottom - s.top, int(1.6f / 2.0f * Size), 30);
    }
}

} // namespace

#endif
