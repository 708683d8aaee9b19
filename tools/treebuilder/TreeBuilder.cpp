/*
 * Draws small textures pixel by pixel, writes a cube mesh, puts together a sample tree generator,
 * and moves generators and baked trees between memory and files. A BuildEnvironment has to exist
 * first, because sampleGenerator fetches its textures through the global core's ResourceManager.
 * The pictures are filled as RGBA bytes through put and leave through savePicture. Generators and
 * baked trees are serialised into a MemoryStream and then handed to writeFile, so the target on
 * disk is not touched until its whole content exists. The version 4 layout is written field by
 * field here, while other versions use the generator's own writer.
 */
#include "TreeBuilder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "ShadingSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Service/ZylGraphicsExtension.h"
#include "ZylMeshWriter/MeshWriter.h"
#include "ZylTrees/Tree.h"
#include "ZylTrees/TreeBranchDefClutter.h"
#include "ZylTrees/ZylTreesExtension.h"

namespace TreeBuilder {

using namespace ZylTrees;
using ZylEngine::Tools::RefPointer;

BuildEnvironment::BuildEnvironment(const std::string& mediaFolder, const std::string& generatedFolder)
{
    mRecording.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("media", mediaFolder));
    mRecording.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("generated", generatedFolder));
    ZylEngine::Services::ClassFactory::Get().addClass<ShadingTest::DeclaringProgram>("Program", "RefCounted,Resource");
    ZylGraphics::ZylGraphicsLibrary_Initialize(mRecording.core());
    // The service is looked up only after the graphics library has been initialised on this core.
    // The cast is to a reference, so a service of another type ends in std::bad_cast and not in a
    // null pointer.
    dynamic_cast<ZylGraphics::GraphicsService&>(*mRecording.core().getService("GraphicsService"))
        .setRenderer(mRecording.core(), &mRecording.renderer());
    ZylTreesLibrary_Initialize(mRecording.core());
}

namespace {

// Expects tightly packed RGBA rows, width * height * 4 bytes, with no padding between them.
void savePicture(const std::vector<unsigned char>& pixels, int width, int height, const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ZylGraphics::Image image;
    image.setData(pixels.data(), width, height, 1, ZylGraphics::PixelFormat::RGBA8);
    image.save(path);
}

// Clamping comes before the cast because a value above 1 would wrap: 1.02 would become 260 and
// then 4. Rounding is to the nearest step, so 0.5 gives 127.5 and then 128.
unsigned char byte(float v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void put(std::vector<unsigned char>& pixels, int width, int x, int y, float r, float g, float b, float a)
{
    // Four bytes per pixel, rows one after another: with width 128, pixel (3, 2) starts at (2 *
    // 128 + 3) * 4 = 1036. There is no bounds check, so x and y must lie inside the picture.
    unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = byte(r);
    p[1] = byte(g);
    p[2] = byte(b);
    p[3] = byte(a);
}

/// A cheap repeatable hash noise in 0..1.
float noise(int x, int y)
{
    // The arithmetic is unsigned so that overflow wraps by definition and the same pixel gives the
    // same value on every run. Only the low 16 bits of the mixed value are kept, and both 0 and 1
    // can come out; (0, 0) gives 0.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

} // namespace

void writeBarkTexture(const std::string& path, int size)
{
    std::vector<unsigned char> pixels(size_t(size) * size_t(size) * 4);
    const float pi = 3.14159265f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = float(x) / float(size);
            const float v = float(y) / float(size);
            // Six whole waves across and two whole waves of wobble down: whole numbers make the
            // pattern meet itself at the edges. The wobble shifts the phase by up to 1.5 radians,
            // about 4% of the width, or 5 pixels at size 128.
            const float groove = 0.5f + 0.5f * std::sin(u * 2.0f * pi * 6.0f + std::sin(v * 2.0f * pi * 2.0f) * 1.5f);
            const float grain = noise(x, y) * 0.15f;
            // Stays between 0.55 - 0.15 = 0.40 and 0.55 + 0.35 = 0.90, so the colours below never
            // reach the clamp in byte.
            const float shade = 0.55f + 0.35f * groove - grain;
            put(pixels, size, x, y, 0.42f * shade, 0.30f * shade, 0.20f * shade, 1.0f);
        }
    }
    savePicture(pixels, size, size, path);
}

void writeFrondTexture(const std::string& path, int size)
{
    std::vector<unsigned char> pixels(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The half pixel samples texel centres, which makes the blade symmetric: at size 128
            // the outermost columns are at -0.992 and +0.992.
            const float u = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f; // -1 .. 1 across
            const float v = (float(y) + 0.5f) / float(size);              // 0 at the base
            // Half a sine wave, widest (0.9) at v = 0.417 and down to zero at v = 0.833. From
            // there up the min holds the angle at pi, and the rows are fully transparent.
            const float halfWidth = 0.9f * std::sin(std::min(1.0f, v * 1.2f) * 3.14159265f);
            const bool inside = std::fabs(u) < halfWidth;
            // At size 128 this darkens the six middle columns, three on each side of the centre
            // line.
            const float vein = std::fabs(u) < 0.04f ? 0.7f : 1.0f;
            const float shade = (0.75f + 0.25f * (1.0f - std::fabs(u))) * vein;
            // The green is written outside the blade too, with alpha 0, so filtering across the
            // outline blends green with green and not with black.
            put(pixels, size, x, y, 0.20f * shade, 0.55f * shade, 0.18f * shade, inside ? 1.0f : 0.0f);
        }
    }
    savePicture(pixels, size, size, path);
}

void writeLeafAtlas(const std::string& path, int size)
{
    std::vector<unsigned char> pixels(size_t(size) * size_t(size) * 4);
    // The size has to be even and at least 2: the remainders below divide by half, and with an odd
    // size the last row and column would start a picture again.
    const int half = size / 2;
    const float colours[4][3] = {{0.25f, 0.60f, 0.20f}, {0.35f, 0.65f, 0.15f}, {0.20f, 0.50f, 0.25f},
                                 {0.55f, 0.60f, 0.15f}};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Adds 1 for the right half and 2 for the rows from half on: at size 256, pixel (200,
            // 40) is quadrant 1 and (200, 200) is quadrant 3.
            const int quadrant = (x >= half ? 1 : 0) + (y >= half ? 2 : 0);
            const float u = (float(x % half) + 0.5f) / float(half) * 2.0f - 1.0f;
            const float v = (float(y % half) + 0.5f) / float(half) * 2.0f - 1.0f;
            // Each quadrant a different leaf outline: oval, round, narrow and heart-like.
            float d = 0.0f;
            // In each case d is 0 at the quadrant's centre and 1 on the outline. The divisors keep
            // the outlines inside -1..1, so no leaf touches its neighbour; the oval, for instance,
            // reaches sqrt(0.45) = 0.67 across and sqrt(0.9) = 0.95 along.
            switch (quadrant) {
            case 0: d = u * u / 0.45f + v * v / 0.9f; break;
            case 1: d = (u * u + v * v) / 0.8f; break;
            case 2: d = u * u / 0.15f + v * v / 0.95f; break;
            default: d = (u * u + (v + 0.3f * std::fabs(u)) * (v + 0.3f * std::fabs(u))) / 0.75f; break;
            }
            const bool inside = d < 1.0f;
            // Full brightness in the centre, 0.7 at the outline. Outside, d grows well past 1 and
            // the shade can turn negative, which byte clamps to 0; those pixels have alpha 0.
            const float shade = 0.7f + 0.3f * (1.0f - d);
            const float* c = colours[quadrant];
            put(pixels, size, x, y, c[0] * shade, c[1] * shade, c[2] * shade, inside ? 1.0f : 0.0f);
        }
    }
    savePicture(pixels, size, size, path);
}

void writeClutterMesh(const std::string& path, float size)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ZylMeshWriter::MeshFile file;
    file.addLOD(ZylMeshWriter::SectionKind::Mesh5, ZylMeshWriter::makeCube(size, 0));
    file.save(path);
}

namespace {

ZylGraphics::Texture* texture(const std::string& id)
{
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(
        *ZylEngine::Core::Get().getService("ResourceManager"));
    // A resource of another type comes back as null from this pointer cast, unlike the service
    // cast above, which throws.
    return dynamic_cast<ZylGraphics::Texture*>(resources.getFileResource("Texture", id));
}

} // namespace

RefPointer<TreeGenerator> sampleGenerator(bool clutter)
{
    RefPointer<TreeGenerator> generator(new TreeGenerator());
    generator->clear();
    // The trunk belongs to the generator and is changed in place through this reference, while
    // boughs and twigs are built apart and then attached to their parents.
    TreeBranchDef& trunk = *generator->getTrunk();
    trunk.length = 12.0f;
    trunk.thickness = 0.06f;
    trunk.radial_resolution = 8;
    trunk.material->setTexture("image", texture("textures/tree_bark.png"));
    trunk.color = ZylEngine::Math::Color(0.9f, 0.85f, 0.8f, 1.0f);

    RefPointer<TreeBranchDef> boughs(new TreeBranchDef("Boughs"));
    boughs->count = 5;
    boughs->count_variation = 1;
    boughs->length = 7.0f;
    boughs->thickness = 0.5f;
    boughs->length_resolution = 6;
    setSplinePoints(boughs->gravity_by_self, {{0.5f, 0}, {0.6f, 1}});
    boughs->leaves.enabled = true;
    boughs->leaves.density = 60;
    boughs->leaves.branch_offset = 1.0f;
    for (float& s : boughs->leaves.quadrant_size)
        s = 0.8f;
    boughs->leaves.material->setTexture("image", texture("textures/tree_leaves.png"));

    RefPointer<TreeBranchDef> twigs(new TreeBranchDef("Twigs"));
    twigs->count = 3;
    twigs->length = 3.0f;
    twigs->thickness = 0.4f;
    twigs->length_resolution = 3;
    twigs->radial_resolution = 3;
    // Only this one of the fronds entries is switched on; the rest stay as the constructor left
    // them.
    twigs->fronds[1].enabled = true;
    twigs->fronds[1].width = 40.0f;
    twigs->fronds[1].shape = 0.3f;
    twigs->fronds[1].material->setTexture("image", texture("textures/tree_frond.png"));
    boughs->children.push_back(twigs);

    // The mesh is given by its path and is not fetched here, unlike the textures. This is also the
    // one material that gets a shader in this function. A version 4 file of the result drops the
    // entry, since that writer has no clutter.
    if (clutter) {
        RefPointer<TreeBranchDefClutter> entry(new TreeBranchDefClutter());
        entry->name = "Knots";
        entry->mesh = "meshes/tree_clutter.mesh";
        entry->count = 2;
        entry->scale = 0.1f;
        entry->material->setShader("shaders/tree_branch.shader");
        entry->material->setTexture("image", texture("textures/tree_bark.png"));
        boughs->clutter.push_back(entry);
    }
    trunk.children.push_back(boughs);
    return generator;
}

namespace {

// Integers and floats go out as four raw bytes in the machine's own byte order.
void writeInt(ZylEngine::Base::Stream& s, int32_t v) { s.writeData(&v, 4); }
void writeFloat(ZylEngine::Base::Stream& s, float v) { s.writeData(&v, 4); }
void writeFlag(ZylEngine::Base::Stream& s, bool v)
{
    const uint8_t b = v ? 1 : 0;
    s.writeData(&b, 1);
}
void writeColor(ZylEngine::Base::Stream& s, const ZylEngine::Math::Color& c)
{
    // Copying the channels fixes their order in the file as r, g, b, a, whatever the layout of
    // Color.
    const float v[4] = {c.r, c.g, c.b, c.a};
    s.writeData(v, 16);
}
void writeSpline(ZylEngine::Base::Stream& s, const ZylEngine::Math::Spline2& spline)
{
    // The count leads so that a reader knows how many pairs follow: two points take 4 + 2 * 8 = 20
    // bytes, an empty spline just 4.
    writeInt(s, int32_t(spline.getPointList().size()));
    for (const auto& p : spline.getPointList()) {
        writeFloat(s, p.x);
        writeFloat(s, p.y);
    }
}

// The order of these calls is the file format. Fields carry neither names nor lengths, so a call
// moved, added or left out shifts everything after it for the reader.
void writeVersion4Branch(TreeBranchDef& b, ZylEngine::Base::Stream& s)
{
    ZylEngine::Base::WriteStream<std::string>(s, b.name);
    writeInt(s, b.count);
    writeInt(s, b.count_variation);
    writeSpline(s, b.frequency_on_parent);
    b.material->writeStream(s);
    writeFlag(s, b.inherit_material);
    writeColor(s, b.color);
    writeInt(s, b.u_repeats);
    writeInt(s, b.v_repeats);
    writeFlag(s, b.geometryFlag1);
    writeFlag(s, b.geometryFlag2);
    writeFloat(s, b.length);
    writeFloat(s, b.length_variation);
    writeSpline(s, b.length_by_parent);
    writeFloat(s, b.thickness);
    writeFloat(s, b.thickness_variation);
    writeSpline(s, b.thickness_by_self);
    writeSpline(s, b.thickness_by_parent);
    writeFlag(s, b.enable_radial_flare);
    writeInt(s, b.radial_flare_points);
    writeSpline(s, b.radial_flare_by_position);
    writeFlag(s, b.baseExtension);
    writeInt(s, b.length_resolution);
    writeInt(s, b.radial_resolution);
    writeFloat(s, b.center_offset);
    writeFloat(s, b.center_offset_variation);
    for (const ZylEngine::Math::Spline2* spline :
         {&b.pitch_by_parent, &b.pitch_by_self, &b.pitch_variation_by_self, &b.yaw_by_self, &b.yaw_variation_by_self,
          &b.roll_by_self, &b.roll_variation_by_self, &b.gravity_by_self})
        writeSpline(s, *spline);
    // No count is written before the fronds, so their number is a fixed part of the format.
    for (TreeBranchDefFrond& f : b.fronds) {
        writeFlag(s, f.enabled);
        writeFlag(s, f.horizontal);
        writeFloat(s, f.width);
        writeSpline(s, f.width_by_self);
        writeFloat(s, f.shape);
        f.material->writeStream(s);
        writeColor(s, f.color);
        writeFlag(s, f.geometryFlag1);
        writeFlag(s, f.geometryFlag2);
    }
    writeFlag(s, b.leaves.enabled);
    writeInt(s, b.leaves.density);
    writeSpline(s, b.leaves.density_by_self);
    writeFloat(s, b.leaves.branch_offset);
    b.leaves.material->writeStream(s);
    writeFloat(s, b.leaves.spacing);
    for (int q = 0; q < 4; ++q) {
        writeFloat(s, b.leaves.quadrant_frequency[q]);
        writeFloat(s, b.leaves.quadrant_size[q]);
        writeColor(s, b.leaves.quadrant_color[q]);
    }
    // Children follow their parent depth first. A branch without children writes 0 here, which
    // ends the recursion.
    writeInt(s, int32_t(b.children.size()));
    for (const auto& child : b.children)
        writeVersion4Branch(*child, s);
}

void writeFile(const std::string& path, const ZylEngine::IO::MemoryStream& stream)
{
    // A bare file name has an empty parent path and so no folder to create.
    if (std::filesystem::path(path).has_parent_path())
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(stream.getData(), stream.getSize());
    // A failed open leaves the stream in a failed state in which write does nothing, so this test
    // covers both.
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

void writeVersion4(TreeGenerator& generator, ZylEngine::Base::Stream& stream)
{
    writeInt(stream, 4);
    writeVersion4Branch(*generator.getTrunk(), stream);
}

void saveGenerator(TreeGenerator& generator, const std::string& path, int version)
{
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    // Only 4 selects the older layout; any other number gives the generator's current form and is
    // not passed on.
    if (version == 4)
        writeVersion4(generator, *stream);
    else
        generator._saveStream(stream.get());
    writeFile(path, *stream);
}

RefPointer<TreeGenerator> loadGenerator(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Declared after bytes and therefore released before it, so the buffer outlives the stream.
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream(bytes.data(), long(bytes.size())));
    RefPointer<TreeGenerator> generator(new TreeGenerator());
    generator->_loadStream(stream.get(), nullptr, false);
    return generator;
}

void bake(TreeGenerator& generator, int seed, const std::string& path)
{
    RefPointer<Tree> tree(new Tree());
    tree->initialize(generator, true, seed);
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    tree->_saveStream(stream.get());
    writeFile(path, *stream);
}

} // namespace TreeBuilder
