// Real pixels through OpenGL (Mesa, headless): textures, programs and their parameters, render
// states, read-back, screenshots and texture saving.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/RendererEnvironment.h"
#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9Renderer/D3D9Buffers.h"
#include "ZylD3D9Renderer/D3D9States.h"
#include "ZylD3D9Renderer/D3D9Texture.h"
#include "ZylD3D9Renderer/HLSLProgram.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/BufferManager.h"

using namespace ZylD3D9Renderer;
using ZylEngine::Tools::RefPointer;
using ZylGraphics::Image;
using ZylGraphics::PixelFormat;

namespace {

// Both stages declare fogColor and both multiply by it, so a pixel is the texel times fogColor
// squared. That shows whether a single set call reaches the two shaders.
const char* kProgram = R"([vertexcode:hlsl]
float4x4 worldViewProj;
float4 fogColor;
struct Output { float4 position : POSITION; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
Output main(float3 position : POSITION, float2 uv : TEXCOORD0) {
    Output o;
    o.position = mul(float4(position, 1.0), worldViewProj);
    o.uv = uv;
    o.colour = fogColor;
    return o;
}
[fragmentcode:hlsl]
float4 fogColor;
sampler2D diffuseMap;
float4 main(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR0 {
    return tex2D(diffuseMap, uv) * colour * fogColor;
}
)";

// Gives each test a headless OpenGL renderer, a loaded program and an offscreen target. Tests
// clear the target, draw quads into it and read it back as an image.
class RendererGLTest : public ::testing::Test {
protected:
    // Clip space is two units wide, so one unit covers 32 pixels of the target; the expected pixel
    // positions follow from this.
    static constexpr int kSize = 64;

    void SetUp() override
    {
        ZylGraphics::registerImageCodecs();
        // The device has to be open before the renderer is asked for the programs, textures and
        // states below.
        env.openHeadless(kSize, kSize);
        auto& r = env.renderer();
        program = dynamic_cast<HLSLProgram*>(r.createProgram());
        program->setResourceID("test.hlsl");
        ZylEngine::IO::MemoryStream stream(kProgram, long(std::strlen(kProgram)));
        program->_loadStream(&stream, nullptr, false);

        target = dynamic_cast<D3D9Texture*>(r.createTexture());
        target->initialize(kSize, kSize, 1, 1, PixelFormat::BGRA8, ZylGraphics::Texture::TextureType2D);
        // A white texel multiplies by one, leaving fogColor alone to decide the drawn colour.
        white = makeTexture(4, 4, 0xFFFFFFFFu);

        declaration = r.createVertexDeclaration();
        // The layout matches the rows in drawQuad: three position floats at byte 0, then two
        // texture coordinates at byte 12, 20 bytes in all.
        declaration->addComponent(0, ZylGraphics::SemanticPosition, ZylGraphics::ComponentFloat3, 0, 0);
        declaration->addComponent(0, ZylGraphics::SemanticTextureCoordinate, ZylGraphics::ComponentFloat2, 12, 0);
        state = r.createRenderState();
        // Culling is off by default so that a quad's winding matters just in the tests that turn
        // it on.
        state->setCullMode(ZylGraphics::CullNone);
        sampler = r.createSamplerState();
        sampler->setFilter(ZylGraphics::TextureFilterNearest);
    }

    void TearDown() override
    {
        // Puts the back buffer in place and drops the program before the fixture's own references
        // to them are released.
        env.renderer().setRenderTarget(0, nullptr, 0, true);
        env.renderer().setProgram(nullptr);
    }

    // Makes a texture of one colour. The value reads as 0xAARRGGBB, which on a little-endian
    // machine lies in memory in BGRA8 order.
    RefPointer<D3D9Texture> makeTexture(int width, int height, uint32_t bgra)
    {
        Image image;
        std::vector<uint32_t> pixels(size_t(width * height), bgra);
        image.setData(pixels.data(), width, height, 1, PixelFormat::BGRA8);
        RefPointer<D3D9Texture> texture(dynamic_cast<D3D9Texture*>(env.renderer().createTexture()));
        // Passing false asks for no rounding to powers of two; the upload test passes true to get
        // it.
        texture->upload(image, false);
        return texture;
    }

    /// A quad from (left, top) to (right, bottom) in clip space, drawn with the test program.
    void drawQuad(float left, float top, float right, float bottom, ZylGraphics::Texture* texture,
                  const ZylEngine::Math::Matrix& world = ZylEngine::Math::Matrix(true), float z = 0.0f)
    {
        auto& r = env.renderer();
        // Two triangles share the diagonal from (right, top) to (left, bottom). With top above
        // bottom they run clockwise on screen; a caller that swaps the two values gets a
        // counter-clockwise quad.
        const float v[6][5] = {{left, top, z, 0, 0},     {right, top, z, 1, 0}, {left, bottom, z, 0, 1},
                               {left, bottom, z, 0, 1}, {right, top, z, 1, 0}, {right, bottom, z, 1, 1}};
        // The stride of 20 bytes is one row of five floats, and there are six rows.
        RefPointer<ZylGraphics::VertexBuffer> buffer(ZylGraphics::BufferManager::Get().createVertexBuffer(20, 6, 4));
        buffer->lockStream(ZylGraphics::LockNormal);
        buffer->write(v, sizeof v);
        buffer->unlockStream();
        // Target, states, declaration and buffer are set again on each draw, so a test may replace
        // the state member or bind another target in between.
        r.setRenderTarget(0, target.get(), 0, true);
        r.setRenderState(state.get());
        r.setVertexDeclaration(declaration.get());
        r.setVertexBuffer(buffer.get());
        program->setMatrix4(program->getParameterIndex("worldViewProj"), world);
        program->setSamplerState(program->getParameterIndex("diffuseMap"), sampler.get(), texture);
        r.setProgram(program.get());
        // Draws on the device directly, without a material, so the result depends on the states
        // set above and not on a shader's passes.
        env.renderer().getDevice()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    }

    Image readTarget()
    {
        Image image;
        target->save(image);
        return image;
    }

    // Splits 0xAARRGGBB into the four floats of the clear colour: 0xFF0000FF becomes red 0, green
    // 0, blue 1, alpha 1. Depth is cleared too, so nothing from an earlier quad carries over.
    void clearTarget(uint32_t argb)
    {
        env.renderer().setRenderTarget(0, target.get(), 0, true);
        env.renderer().setClearColor(ZylEngine::Math::Color(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f,
                                                            (argb & 255) / 255.0f, (argb >> 24) / 255.0f));
        env.renderer().clear(ZylGraphics::ClearColor | ZylGraphics::ClearDepth);
    }

    // Declared first and therefore destroyed last: the references below are released while the
    // renderer still exists.
    RendererTest::Environment env{ZylD3D9::Backend::OpenGL};
    RefPointer<HLSLProgram> program;
    RefPointer<D3D9Texture> target;
    RefPointer<D3D9Texture> white;
    RefPointer<ZylGraphics::VertexDeclaration> declaration;
    RefPointer<ZylGraphics::RenderState> state;
    RefPointer<ZylGraphics::SamplerState> sampler;
};

} // namespace

TEST_F(RendererGLTest, ParametersOverBothShadersAndTranslationMovesTheQuad)
{
    // The list starts with two entries to show that getParameters appends. The vertex code's
    // parameters come first, and fogColor is listed once although both stages declare it.
    std::vector<std::string> names{"a", "b"};
    program->getParameters(names);
    ASSERT_EQ(names, (std::vector<std::string>{"a", "b", "worldViewProj", "fogColor", "diffuseMap"}));
    // Names are matched by case, and an unknown name gives -1.
    EXPECT_EQ(program->getParameterIndex("diffusemap"), -1);
    EXPECT_TRUE(program->hasParameter("fogColor"));
    program->setFloat(-1, 1.0f); // out of range: nothing
    // Valid indices run from 0 to 2, so 3 is the first one past the end, as -1 is the last one
    // before the start.
    program->setFloat(3, 1.0f);

    // fogColor reaches both stages: 0.5 green in each gives 0.25.
    program->setColor(1, ZylEngine::Math::Color(1.0f, 0.5f, 1.0f, 1.0f));
    clearTarget(0xFF000000u);
    // Covers the left half of the target, pixels 0 to 31, so x = 10 lies inside and x = 40 still
    // shows the clear colour.
    drawQuad(-1.0f, 1.0f, 0.0f, -1.0f, white.get());
    Image image = readTarget();
    const uint32_t drawn = RendererTest::pixelOf(image, 10, 10);
    EXPECT_EQ((drawn >> 16) & 255, 255u);
    // 0.5 x 0.5 x 255 is 63.75, hence 64 with some room for rounding.
    EXPECT_NEAR(int((drawn >> 8) & 255), 64, 2);
    EXPECT_EQ(RendererTest::pixelOf(image, 40, 10), 0xFF000000u);

    // A translation of half the clip space moves the quad by a quarter of 64 pixels... twice: 16 px.
    ZylEngine::Math::Matrix world(true);
    world.translate(ZylEngine::Math::Vector3(0.5f, 0.0f, 0.0f));
    clearTarget(0xFF000000u);
    drawQuad(-1.0f, 1.0f, 0.0f, -1.0f, white.get(), world);
    image = readTarget();
    // The quad now covers pixels 16 to 47. Checking both sides of each edge catches a shift that
    // is off by a single pixel.
    EXPECT_EQ(RendererTest::pixelOf(image, 15, 10), 0xFF000000u);
    EXPECT_NE(RendererTest::pixelOf(image, 16, 10), 0xFF000000u);
    EXPECT_NE(RendererTest::pixelOf(image, 47, 10), 0xFF000000u);
    EXPECT_EQ(RendererTest::pixelOf(image, 48, 10), 0xFF000000u);
}

TEST_F(RendererGLTest, AlphaTestBlendingCullingAndMirrorByReadBack)
{
    // White fog leaves the texel unchanged, so the expected colours follow from the render states
    // alone.
    program->setColor(1, ZylEngine::Math::Color(1.0f, 1.0f, 1.0f, 1.0f));
    // 0x80 is 128 of 255, about 0.502, which lies between the two alpha test limits used below.
    auto half = makeTexture(4, 4, 0x80FF0000u); // red at alpha 0.5
    struct Case {
        const char* name;
        // Changes a fresh state that has culling off, so a row names just what differs from that.
        std::function<void(ZylGraphics::RenderState&)> setup;
        bool mirror;
        bool clockwise;
        uint32_t expected;
    };
    // The background is blue, so 0xFF0000FF means the quad was dropped. Without blending a kept
    // quad writes full red whatever its alpha. With blending red is 255 x 0.502 = 128 (0x80) and
    // the remaining blue is 255 x 0.498 = 127 (0x7F).
    const Case cases[] = {
        {"alpha test greater 0.6 drops it",
         [](ZylGraphics::RenderState& s) {
             s.setAlphaTest(ZylGraphics::CompareGreater);
             s.setAlphaTestValue(0.6f);
         },
         false, true, 0xFF0000FFu},
        {"alpha test greater 0.4 keeps it",
         [](ZylGraphics::RenderState& s) {
             s.setAlphaTest(ZylGraphics::CompareGreater);
             s.setAlphaTestValue(0.4f);
         },
         false, true, 0xFFFF0000u},
        {"alpha blend over blue", [](ZylGraphics::RenderState& s) { s.setBlendMode(ZylGraphics::BlendAlpha); }, false,
         true, 0xFF80007Fu},
        // Culling "back" drops triangles that run clockwise on screen.
        {"back culling keeps counter-clockwise",
         [](ZylGraphics::RenderState& s) { s.setCullMode(ZylGraphics::CullBack); }, false, false, 0xFFFF0000u},
        {"back culling drops clockwise", [](ZylGraphics::RenderState& s) { s.setCullMode(ZylGraphics::CullBack); },
         false, true, 0xFF0000FFu},
        {"mirror swaps: clockwise kept", [](ZylGraphics::RenderState& s) { s.setCullMode(ZylGraphics::CullBack); },
         true, true, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each row keeps one row's alpha test or blending out of the next;
        // drawQuad picks it up through the member.
        state = env.renderer().createRenderState();
        state->setCullMode(ZylGraphics::CullNone);
        c.setup(*state);
        env.renderer().setMirrorMode(c.mirror);
        clearTarget(0xFF0000FFu);
        // Swapping top and bottom covers the same pixels with the opposite winding.
        if (c.clockwise)
            drawQuad(-1.0f, 1.0f, 1.0f, -1.0f, half.get());
        else
            drawQuad(-1.0f, -1.0f, 1.0f, 1.0f, half.get());
        const uint32_t pixel = RendererTest::pixelOf(readTarget(), 32, 32);
        // Compares blue, green and red; alpha is left out, so the top byte of the expected values
        // has no effect.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((pixel >> shift) & 255), int((c.expected >> shift) & 255), 2) << std::hex << pixel;
    }
    env.renderer().setMirrorMode(false);
}

TEST_F(RendererGLTest, UploadRoundsToPowersOfTwoWhenAskedAndSavesTheResizedPixels)
{
    // Rounding needs both this switch and the true passed to upload below.
    env.renderer().setNonPowerOf2TexturesDisabled(true);
    Image image;
    std::vector<uint8_t> rgba(300 * 200 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 200;    // red
        rgba[i + 1] = 100;
        rgba[i + 2] = 50;
        rgba[i + 3] = 255;
    }
    image.setData(rgba.data(), 300, 200, 1, PixelFormat::RGBA8);
    RefPointer<D3D9Texture> texture(dynamic_cast<D3D9Texture*>(env.renderer().createTexture()));
    // Each side goes up to the next power of two on its own: 300 becomes 512 and 200 becomes 256.
    texture->upload(image, true);
    // The upload converts the caller's image in place, so it is no longer RGBA8 afterwards.
    EXPECT_EQ(image.getFormat(), PixelFormat::BGRA8);
    EXPECT_EQ(texture->getWidth(), 512);
    EXPECT_EQ(texture->getHeight(), 256);
    // The size before rounding stays available beside the real one.
    EXPECT_EQ(texture->getOriginalWidth(), 300);
    EXPECT_EQ(texture->getOriginalHeight(), 200);
    Image saved;
    texture->save(saved);
    EXPECT_EQ(saved.getWidth(), 512);
    // The last pixel lies outside the original 300 x 200, so it proves the picture was stretched
    // and not padded. One uniform colour survives the scaling: 200, 100, 50 is C8, 64, 32.
    EXPECT_EQ(RendererTest::pixelOf(saved, 511, 255), 0xFFC86432u);
    env.renderer().setNonPowerOf2TexturesDisabled(false);

    // A 256 x 128 RGBA32F target reads back top row first.
    RefPointer<D3D9Texture> floats(dynamic_cast<D3D9Texture*>(env.renderer().createTexture()));
    floats->initialize(256, 128, 1, 1, PixelFormat::RGBA32F, ZylGraphics::Texture::TextureType2D);
    env.renderer().setRenderTarget(0, floats.get(), 0, true);
    env.renderer().setClearColor(ZylEngine::Math::Color(0.25f, 0.5f, 0.75f, 1.0f));
    env.renderer().clear(ZylGraphics::ClearColor);
    // The camera rectangle is one row high while the clipping rectangle spans the target, so the
    // second clear reaches row 0 alone. Row 1 keeps the first colour, which tells a correct
    // read-back from one that is upside down.
    env.renderer().setCamera(ZylEngine::Math::Rectangle(0, 0, 256, 1));
    env.renderer().setClippingRectangle(ZylEngine::Math::Rectangle(0, 0, 256, 128));
    env.renderer().setClearColor(ZylEngine::Math::Color(1.0f, 0.0f, 0.0f, 1.0f));
    env.renderer().clear(ZylGraphics::ClearColor);
    Image read;
    floats->save(read);
    ASSERT_EQ(read.getWidth(), 256);
    ASSERT_EQ(read.getHeight(), 128);
    // Must hold before the pixel bytes are read as floats below.
    ASSERT_EQ(read.getFormat(), PixelFormat::RGBA32F);
    const auto* top = reinterpret_cast<const float*>(read.getPixelBytes(10, 0));
    const auto* below = reinterpret_cast<const float*>(read.getPixelBytes(10, 1));
    // Element 0 is red and 1 is green: the top row has the second clear's 1 and 0, the row below
    // still has the first clear's green of 0.5.
    EXPECT_FLOAT_EQ(top[0], 1.0f);
    EXPECT_FLOAT_EQ(top[1], 0.0f);
    EXPECT_NEAR(below[1], 0.5f, 0.01f);
}

TEST_F(RendererGLTest, TextureFilesByIdentifier)
{
    // icons/a.PNG through the resource manager; the extension is taken in any case.
    Image picture;
    std::vector<uint32_t> pixels(16 * 8, 0xFF336699u);
    picture.setData(pixels.data(), 16, 8, 1, PixelFormat::BGRA8);
    std::filesystem::create_directories(env.folder() / "icons");
    picture.save((env.folder() / "icons" / "a.png").string());
    // Saved under the lower-case name and then renamed, so the file on disk is an ordinary PNG
    // with an upper-case extension.
    std::filesystem::rename(env.folder() / "icons" / "a.png", env.folder() / "icons" / "a.PNG");
    D3D9Texture* loaded = nullptr;
    try {
        // The part after "|" carries options and does not belong to the file name.
        loaded = dynamic_cast<D3D9Texture*>(env.resources().getFileResource("Texture", "icons/a.PNG|false"));
    } catch (const ZylEngine::Exception& error) {
        FAIL() << error.what();
    }
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->getValid());
    EXPECT_EQ(loaded->getWidth(), 16);

    RefPointer<D3D9Texture> bare(dynamic_cast<D3D9Texture*>(env.renderer().createTexture()));
    // With no extension in the ID and no bytes in the stream nothing tells the image type, and the
    // error has to name the ID.
    bare->setResourceID("icons/a");
    ZylEngine::IO::MemoryStream empty(nullptr, 0);
    try {
        bare->_loadStream(&empty, nullptr, false);
        FAIL();
    } catch (const ZylEngine::Exception& error) {
        EXPECT_STREQ(error.what(), "Image Type could not be identified - icons/a");
    }

    // DDS files keep their level counts.
    auto* device = env.renderer().getDevice();
    // An 8 x 8 texture has at most four levels: 8, 4, 2 and 1. The last entry stops at three,
    // which shows that a shorter chain is kept as it is and not filled up.
    for (auto [format, levels] : {std::pair{D3DFMT_DXT1, 4u}, {D3DFMT_DXT5, 4u}, {D3DFMT_A8R8G8B8, 3u}}) {
        IDirect3DTexture9* made = nullptr;
        ASSERT_EQ(D3DXCreateTexture(device, 8, 8, levels, 0, format, D3DPOOL_MANAGED, &made), D3D_OK);
        ID3DXBuffer* file = nullptr;
        ASSERT_EQ(D3DXSaveTextureToFileInMemory(&file, D3DXIFF_DDS, made, nullptr), D3D_OK);
        RefPointer<D3D9Texture> texture(dynamic_cast<D3D9Texture*>(env.renderer().createTexture()));
        texture->loadFromMemory(file->GetBufferPointer(), file->GetBufferSize());
        EXPECT_EQ(texture->getLevels(), int(levels));
        EXPECT_EQ(texture->getWidth(), 8);
        // The buffer must outlive loadFromMemory, which reads from it. Both D3DX objects are plain
        // COM references, so they are released by hand.
        file->Release();
        made->Release();
    }
}

TEST_F(RendererGLTest, ScreenshotsAndDdsSaving)
{
    auto& r = env.renderer();
    // A null target selects the back buffer, which is what a screenshot reads.
    r.setRenderTarget(0, nullptr, 0, true);
    r.setClearColor(ZylEngine::Math::Color(0.0f, 1.0f, 0.0f, 0.0f)); // alpha 0 still saves opaque
    r.clear(ZylGraphics::ClearColor);
    const auto cwd = std::filesystem::current_path();
    // The relative names below are resolved against the working directory. It belongs to the whole
    // process, so it is put back once the screenshots are done.
    std::filesystem::current_path(env.folder());
    // A name without an extension is taken as a folder and gets a PNG with a generated name; a
    // name with one is used as given.
    r.saveScreenshot("shots", false);
    r.saveScreenshot("shots/frame.jpg", false);
    r.saveScreenshot("frame.png", false);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(env.folder() / "shots"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);
    Image shot;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        char magic[3] = {};
        in.read(magic, 3);
        // A directory is listed in no fixed order, so the two files are told apart by name. FF D8
        // are the bytes a JPEG starts with.
        if (file.filename() == "frame.jpg") {
            EXPECT_EQ(uint8_t(magic[0]), 0xFF);
            EXPECT_EQ(uint8_t(magic[1]), 0xD8);
        } else {
            EXPECT_EQ(file.extension(), ".png");
            EXPECT_GE(file.stem().string().size(), 32u); // a GUID
            shot.open(file.string());
        }
    }
    ASSERT_EQ(shot.getWidth(), kSize);
    EXPECT_EQ(RendererTest::pixelOf(shot, 3, 3), 0xFF00FF00u);
    EXPECT_TRUE(std::filesystem::is_regular_file(env.folder() / "frame.png"));

    // While the device is lost: the log line and no file.
    ZylD3D9::injectDeviceLost(r.getDevice(), 5);
    // The loss is injected and a frame presented before the screenshot is asked for, so the
    // failing path is the one that runs.
    r.present();
    r.saveScreenshot("lost/one.png", false);
    EXPECT_TRUE(env.logged("Error Saving Screenshot: Could not get render target data."));
    EXPECT_FALSE(std::filesystem::exists(env.folder() / "lost" / "one.png"));
    std::filesystem::current_path(cwd);

    // maps/rock.dds is written as DXT5 DDS and loads back.
    Image image;
    // Alpha of 0x80 gives the picture partial transparency, which DXT5 can store.
    std::vector<uint32_t> pixels(32 * 32, 0x80FF8000u);
    image.setData(pixels.data(), 32, 32, 1, PixelFormat::BGRA8);
    RefPointer<D3D9Texture> rock(dynamic_cast<D3D9Texture*>(r.createTexture()));
    rock->upload(image, false);
    rock->setResourceID("maps/rock.dds");
    ZylEngine::IO::MemoryStream out;
    rock->_saveStream(&out);
    std::string bytes(out.getData(), size_t(out.getSize()));
    // A DDS file starts with 4 magic bytes and a 124 byte header, so more than 128 bytes means
    // pixel data follows.
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes.substr(0, 4), "DDS ");
    // The format code sits at byte 84: 4 for the magic, 72 to the pixel format block and 8 into
    // it.
    EXPECT_EQ(bytes.substr(84, 4), "DXT5");
    RefPointer<D3D9Texture> back(dynamic_cast<D3D9Texture*>(r.createTexture()));
    back->loadFromMemory(bytes.data(), bytes.size());
    EXPECT_EQ(back->getFormat(), PixelFormat::DXT5);
    EXPECT_EQ(back->getWidth(), 32);

    // Options after "|" do not disturb the extension: PNG bytes.
    rock->setResourceID("maps/rock.PNG|false");
    ZylEngine::IO::MemoryStream png;
    rock->_saveStream(&png);
    bytes.assign(png.getData(), size_t(png.getSize()));
    // A PNG's signature has one non-text byte before these letters, hence offset 1.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST(HLSLSource, SectionsIncludesAndErrors)
{
    // Stands in for the file system. The parser takes a plain function and a context pointer, so
    // open is static and gets the map back through the context.
    struct Files {
        std::map<std::string, std::string> files;
        static std::string open(const std::string& name, void* context)
        {
            auto& files = static_cast<Files*>(context)->files;
            // Looked up with count first, because operator[] would add an empty entry and a
            // missing include would pass as an empty file.
            if (!files.count(name))
                throw ZylEngine::Exception("missing " + name);
            return files[name];
        }
    } files;
    // The first line precedes a header and so lands in the section of whoever includes it; the
    // header then switches to vertex code until this file ends.
    files.files["common.hlsl"] = "float shared;\n[VertexCode:HLSL]\nfloat vertexOnly;\n";
    // These two include each other. Parsing goes from the test text to a.hlsl, to b.hlsl and back
    // to a.hlsl, and the error names the file met for the second time.
    files.files["a.hlsl"] = "#include b.hlsl\n";
    files.files["b.hlsl"] = "#include a.hlsl\n";
    struct Case {
        const char* name;
        std::string text;
        std::string vertex;
        std::string fragment;
        const char* error;
    };
    // Sections of one kind are joined in order, lines lose their surrounding blanks, and empty
    // lines vanish. In the third row "before", "float shared;" and "after" reach the fragment
    // code, while "float vertexOnly;" goes to the vertex code.
    const Case cases[] = {
        {"headers in any case", "[VertexCode:HLSL]\nv1\n[FRAGMENTCODE:hlsl]\nf1\n[vertexcode:hlsl]\nv2\n", "v1\nv2\n",
         "f1\n", nullptr},
        {"indentation and empty lines", "[fragmentcode:hlsl]\n   float4 main() {\n\n\treturn 0;\r\n  }\n", "",
         "float4 main() {\nreturn 0;\n}\n", nullptr},
        {"include keeps the includer's section",
         "[fragmentcode:hlsl]\nbefore\n#include common.hlsl\nafter\n", "float vertexOnly;\n",
         "before\nfloat shared;\nafter\n", nullptr},
        {"# include with a space; define stays", "[vertexcode:hlsl]\n# include common.hlsl\n#define X 1\n",
         "float shared;\nfloat vertexOnly;\n#define X 1\n", "", nullptr},
        {"code before a header", "float x;\n", "", "", "No vertex or fragment code section defined in stream"},
        {"include cycle", "[vertexcode:hlsl]\n#include a.hlsl\n", "", "", "Program include cycle: a.hlsl"},
        {"missing include", "[vertexcode:hlsl]\n#include nowhere.hlsl\n", "", "", "missing nowhere.hlsl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser for each row, so that no code from an earlier row is left in its two
        // results.
        HLSLSourceParser parser(&Files::open, &files);
        if (c.error) {
            try {
                parser.parse(c.text, "test.hlsl");
                ADD_FAILURE() << "no error";
            } catch (const ZylEngine::Exception& error) {
                EXPECT_STREQ(error.what(), c.error);
            }
            // After an error the parsed code is not compared; the empty strings in those rows are
            // placeholders.
            continue;
        }
        parser.parse(c.text, "test.hlsl");
        EXPECT_EQ(parser.vertexCode, c.vertex);
        EXPECT_EQ(parser.fragmentCode, c.fragment);
    }
}

TEST(HLSLProgramLoad, FragmentErrorLogsNumberedTextAndCompilerLines)
{
    RendererTest::Environment env(ZylD3D9::Backend::OpenGL);
    env.openHeadless(64, 64);
    RefPointer<HLSLProgram> program(dynamic_cast<HLSLProgram*>(env.renderer().createProgram()));
    program->setResourceID("broken.hlsl");
    const std::string text = "[fragmentcode:hlsl]\nfloat4 main() : COLOR0 {\n  return undefinedThing;\n}\n";
    ZylEngine::IO::MemoryStream stream(text.data(), long(text.size()));
    EXPECT_THROW(program->_loadStream(&stream, nullptr, false), ZylEngine::Exception);
    const auto& lines = env.logLines();
    // Other log lines may come before, so the report is searched for by its heading and read
    // relative to it.
    auto at = std::find(lines.begin(), lines.end(), "Error Compiling Fragment Program. Program Text:");
    ASSERT_NE(at, lines.end());
    // The heading, three numbered lines of program text and at least one compiler line are read
    // through at[0] to at[4].
    ASSERT_GE(lines.end() - at, 5);
    EXPECT_EQ(at[1], "1: float4 main() : COLOR0 {");
    EXPECT_EQ(at[2], "2: return undefinedThing;");
    EXPECT_EQ(at[3], "3: }");
    // Just the start is compared, since what follows the quote is the compiler's own wording.
    EXPECT_EQ(at[4].rfind("HLSL fragment code error: '", 0), 0u);
    EXPECT_EQ(lines.back().rfind("Error compiling program broken.hlsl - HLSL fragment code error: '", 0), 0u);
    // A failed load leaves no pixel shader behind.
    EXPECT_EQ(program->getPixelShader(), nullptr);
}

TEST(HLSLProgramLoad, ProgramsTheCompilerCrashesOnFailWithTheEnginesException)
{
    // Each of these ends glslang itself; the program file is refused and this process goes on.
    RendererTest::Environment env(ZylD3D9::Backend::OpenGL);
    env.openHeadless(64, 64);
    const char* const texts[] = {
        "[vertexcode:hlsl]\nin\n",
        "[fragmentcode:hlsl]\nfloat4 main(float4) : COLOR0 { return 0; }\n",
        "[fragmentcode:hlsl]\nstruct S {}; float S;\n",
        "[vertexcode:hlsl]\nfloat4 main(float4 p[ : POSITION) : POSITION { return 0; }\n",
        "[fragmentcode:hlsl]\nfloat4 main(float4 c : COLOR0) : COLOR0 { return float4(c.xyz++++, 1); }\n",
        "[fragmentcode:hlsl]\nsampler2D s s[2];\n",
        "[fragmentcode:hlsl]\nfloat4 main() : COLOR0 { return 1 ? 1 : x 1; }\n",
        "[fragmentcode:hlsl]\nfloat4 main() : COLOR0 { return 1 * 2.0--; }\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Each text gets its own program, so no outcome depends on an earlier failure in the same
        // object.
        RefPointer<HLSLProgram> program(dynamic_cast<HLSLProgram*>(env.renderer().createProgram()));
        program->setResourceID("crashing.hlsl");
        ZylEngine::IO::MemoryStream stream(text, long(std::strlen(text)));
        try {
            program->_loadStream(&stream, nullptr, false);
            // Records the failure without leaving the loop, so the other texts are still tried.
            ADD_FAILURE() << "compiled";
        } catch (const ZylEngine::Exception& error) {
            EXPECT_NE(std::string(error.what()).find("the HLSL front end failed on this source"), std::string::npos)
                << error.what();
        }
    }
    // After the failures an ordinary program must still compile in the same process. It has a
    // fragment section only, which is enough for a pixel shader.
    RefPointer<HLSLProgram> good(dynamic_cast<HLSLProgram*>(env.renderer().createProgram()));
    const std::string text = "[fragmentcode:hlsl]\nfloat4 main(float4 c : COLOR0) : COLOR0 { return c; }\n";
    ZylEngine::IO::MemoryStream stream(text.data(), long(text.size()));
    good->_loadStream(&stream, nullptr, false);
    EXPECT_NE(good->getPixelShader(), nullptr);
}

TEST(RendererScreenshots, MultisampledBackBufferSavesOpaqueInBothForms)
{
    ZylGraphics::registerImageCodecs();
    RendererTest::Environment env(ZylD3D9::Backend::OpenGL);
    env.openHeadless(64, 48, 4);
    // Confirms that four samples were really granted; without them the test would pass on an
    // ordinary back buffer.
    ASSERT_EQ(env.renderer().getPresentParameters().MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    auto& r = env.renderer();
    // Alpha is 0 here while the saved pixels are expected with FF, so both ways of saving have to
    // force it.
    r.setClearColor(ZylEngine::Math::Color(0.0f, 0.0f, 1.0f, 0.0f));
    r.clear(ZylGraphics::ClearColor);
    // The test does not create the "ms" folder; saving a screenshot has to do that.
    const std::string now = (env.folder() / "ms" / "now.png").string();
    const std::string later = (env.folder() / "ms" / "later.png").string();
    r.saveScreenshot(now, false);
    r.saveScreenshot(later, true); // no thread pool here: written at once by the task itself
    for (const std::string& path : {now, later}) {
        SCOPED_TRACE(path);
        Image shot;
        shot.open(path);
        // Brings the decoded file to the layout in which the expected values are written.
        shot.convert(PixelFormat::BGRA8);
        ASSERT_EQ(shot.getWidth(), 64);
        EXPECT_EQ(RendererTest::pixelOf(shot, 5, 5), 0xFF0000FFu);
        // The last pixel of the 64 x 48 picture, which shows that the resolved image is filled to
        // its far corner.
        EXPECT_EQ(RendererTest::pixelOf(shot, 63, 47), 0xFF0000FFu);
    }
}
