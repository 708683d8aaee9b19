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
                else if (x < columnOf(-2.0f) && y < rowOf(38.0f))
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
    // The upper arm is bare skin.
    const int x = columnOf(12.0f), y = rowOf(50.5f);
    const Color a = tan.getPixel(x, y), b = blue.getPixel(x, y);
    EXPECT_GT(a.r, a.b);
    EXPECT_GT(b.b, b.r);
    // The trousers keep their colour.
    const Color ca = tan.getPixel(columnOf(4.0f), rowOf(25.0f)), cb = blue.getPixel(columnOf(4.0f), rowOf(25.0f));
    EXPECT_NEAR(ca.r, cb.r, 0.02f);
    EXPECT_NEAR(ca.b, cb.b, 0.02f);
}

TEST_F(CharacterRender, PlatformAndCreaturesDrawInTheirPreviewOrientation)
{
    Image whiteImage;
    std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    whiteImage.setData(pixels.data(), 16, 16, 1, PixelFormat::BGRA8);
    RefPointer<Texture> white = texture(whiteImage, "white");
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
