// zyl-structuremedia <folder>: writes the building media under the folder: the "ombrel1"
// building-style file with its tile meshes and textures, the meshes and textures of the
// built-in "tremmik1" style, the inventory box texture and the building template.
#include <cstddef>
#include <cstdio>
// After the two above, which jpeglib.h needs.
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylMeshWriter/MeshWriter.h"
#include "ZylTool/EngineErrors.h"

namespace fs = std::filesystem;
namespace W = ZylMeshWriter;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// The output folder. main sets it before any writer runs, and prepare puts it in front of every
// name, so the writers deal only in relative names.
fs::path gRoot;

// Marked noreturn, so the code after a failed check can rely on the check having held without a
// return of its own.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Turns a name relative to the output folder into a full path and creates the folders above it, so
// a writer can open the file straight away. The name must stay relative: joining an absolute path
// would drop gRoot.
fs::path prepare(const std::string& name)
{
    const fs::path path = gRoot / name;
    fs::create_directories(path.parent_path());
    return path;
}

// Textures

struct Rgb {
    uint8_t r, g, b;
};

/// A 64 × 64 texture: the base colour with darker joints every `block` pixels and a little grain,
/// so faces read as stone, plaster or planks.
std::vector<uint8_t> pattern(Rgb base, int blockX, int blockY)
{
    // Both image writers have the same 64 written into their headers and row offsets, so a change
    // of size has to be made in all three places.
    constexpr int Size = 64;
    std::vector<uint8_t> rgb(Size * Size * 3);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            // A block of 0 means no joints in that direction, and the test for > 0 also keeps the
            // remainder from dividing by zero. With blocks of 16 and 8, the columns 0, 16, 32 and
            // 48 and every eighth row are dark.
            const bool joint = (blockX > 0 && x % blockX == 0) || (blockY > 0 && y % blockY == 0);
            // The grain runs from -5 to 5 and depends only on the position, so repeated runs give
            // the same pixels. At x = 3, y = 1 the sum is 34, the remainder 1 and the grain -4.
            const int grain = int((x * 7 + y * 13) % 11) - 5;
            const float shade = joint ? 0.6f : 1.0f;
            uint8_t* p = rgb.data() + (y * Size + x) * 3;
            const uint8_t channels[3] = {base.r, base.g, base.b};
            // The sum is formed as an int and clamped before it is narrowed, since a value below 0
            // or above 255 would wrap round in a byte. A channel of 36 on a joint becomes 21 and,
            // with a grain of -5, ends at 16.
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(std::clamp(int(float(channels[c]) * shade) + grain, 0, 255));
        }
    return rgb;
}

// Writes one 64 × 64 picture as 8-bit RGB. The buffer must hold 64 * 64 * 3 = 12288 bytes, top row
// first, as pattern returns it; the size is not checked here.
void writePng(const std::string& name, const std::vector<uint8_t>& rgb)
{
    const fs::path path = prepare(name);
    FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file)
        fail("cannot write " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this setjmp, which then returns non-zero, so a
    // failure in a later call also ends in this branch and the file is closed before the
    // exception. The null tests must come first because png_jmpbuf needs a valid structure.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        std::fclose(file);
        fail("libpng failed on " + name);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, 64, 64, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, 192 bytes each, so row 2 starts at byte 384.
    for (int y = 0; y < 64; ++y)
        png_write_row(png, rgb.data() + size_t(y) * 64 * 3);
    // Writes the closing chunk, so it must come before the structures are destroyed and the file
    // is closed.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The JPEG counterpart of writePng, with the same demands on the buffer.
void writeJpeg(const std::string& name, const std::vector<uint8_t>& rgb)
{
    const fs::path path = prepare(name);
    FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file)
        fail("cannot write " + path.string());
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. It lives on the stack next to info and so lasts as long as the compressor does.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = 64;
    info.image_height = 64;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are derived from the input colour space, so this follows the lines that
    // describe the image and precedes the quality, which it would otherwise reset.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The library advances next_scanline itself as rows are written, so the loop has no counter of
    // its own.
    while (info.next_scanline < info.image_height) {
        // JSAMPROW points to non-const samples, hence the cast; the compressor only reads the row.
        JSAMPROW row = const_cast<uint8_t*>(rgb.data() + size_t(info.next_scanline) * 64 * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the remaining data to the file, so it must run before the compressor is destroyed
    // and the file closed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// Meshes

/// A box from min to max: the writer's unit cube moved and scaled, with exact bounds.
W::LevelOfDetail box(const W::Vector3& min, const W::Vector3& max)
{
    // The cube spans -0.5 to 0.5 on each axis, which is why 0.5 is added below to get a fraction
    // from 0 to 1. Keep min below max on every axis: swapping them on one axis mirrors the box and
    // turns its faces inside out.
    W::LevelOfDetail lod = W::makeCube(1.0f, 0);
    const uint32_t stride = W::vertexSize(lod.components);
    for (int32_t v = 0; v < lod.vertexCount; ++v) {
        float position[3];
        uint8_t* at = lod.vertices.data() + size_t(v) * stride;
        // The position is taken as the first three floats of a vertex, and the rest of the vertex
        // stays as the cube had it. The copy through memcpy avoids reading floats through a byte
        // pointer.
        std::memcpy(position, at, sizeof(position));
        const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
        // Maps the cube's corner to the box's corner. For the slab's height, from -4 to 0, a cube
        // coordinate of -0.5 gives -4 and 0.5 gives 0.
        for (int c = 0; c < 3; ++c)
            position[c] = lo[c] + (position[c] + 0.5f) * (hi[c] - lo[c]);
        std::memcpy(at, position, sizeof(position));
    }
    // Must follow the loop, as the bounds would otherwise still be those of the unit cube.
    W::computeBounds(lod);
    return lod;
}

// Saves a mesh file with a single level of detail, creating its folders through prepare.
void writeMesh(const std::string& name, const W::LevelOfDetail& lod)
{
    W::MeshFile file;
    file.addLOD(W::SectionKind::Mesh5, lod);
    file.save(prepare(name).string());
}

// Tile pieces in style units for a tile of 40 and a story of 100: every piece lies inside its
// own tile, seen from the edge or corner it is placed at (the edge South, rotation 0, runs
// along X at the tile's larger Z).
const float Half = 20.0f;
// Shared by the wall, post and ceiling pieces and by the style's "story-heights" entry, so the
// meshes and the style file change together.
const float StoryHeight = 100.0f;

// The top face lies at height 0 and the thickness of 4 goes downwards, so the walking surface is
// level with the foot of the walls.
W::LevelOfDetail slab() { return box({-Half, -4.0f, -Half}, {Half, 0.0f, Half}); }
// The wall's outer face lies on the edge at Z = 0 and its thickness of 3 goes towards negative Z,
// into the tile. The two heights let the same shape serve as full wall, foundation or a narrow
// band.
W::LevelOfDetail wallPiece(float bottom, float top) { return box({-Half, bottom, -3.0f}, {Half, top, 0.0f}); }
// The post fills 5 units inwards from the corner on both axes, 2 more than a wall is thick, so it
// encloses the ends of the walls that meet there.
W::LevelOfDetail cornerPost(float bottom, float top) { return box({-5.0f, bottom, -5.0f}, {0.0f, top, 0.0f}); }
W::LevelOfDetail ceilingSlab() { return box({-Half, StoryHeight - 6.0f, -Half}, {Half, StoryHeight, Half}); }
// Roof pieces on a half-tile cell (20 × 20), one layer's pitch (30) high so the layers stack
// into steps. Mended: the straight and inside-corner pieces stopped 4 short of their cell's
// outer side (towards +Z, and +X for the corner), so every layer left a slit a tenth of a tile
// wide along its edge, over the wall line too; each piece (straight, inside and outside corner)
// now covers its whole cell.
W::LevelOfDetail roofPiece() { return box({-10.0f, 0.0f, -10.0f}, {10.0f, 30.0f, 10.0f}); }

// The "ombrel1" style

Variant material(const std::string& texture, const ZylEngine::Math::Color* shading = nullptr)
{
    // Without a shading colour the "values" map is still written, only empty, so every material
    // has the same three keys.
    ValueMap values;
    if (shading)
        values["shading"] = Variant(*shading);
    return Variant(ValueMap{{"shader", Variant("shaders/common.shader")},
                            {"textures", Variant(ValueMap{{"diffusetexture", Variant(texture)}})},
                            {"values", Variant(values)}});
}

Variant element(const std::string& mesh, const Variant& withMaterial)
{
    return Variant(ValueMap{{"mesh", Variant(mesh)}, {"material", withMaterial}});
}

Variant list(std::initializer_list<Variant> entries) { return Variant(ValueList(entries)); }

// Writes the meshes and textures first and then the style file that refers to them. The same two
// folder prefixes build both the file names and the references, so a renamed piece must be changed
// in its write call and in the style below.
void writeOmbrel()
{
    const std::string meshes = "meshes/buildingtiles/ombrel1/";
    const std::string textures = "textures/buildingstyles/ombrel1/";
    writeMesh(meshes + "slab.mesh", slab());
    writeMesh(meshes + "wall.mesh", wallPiece(0.0f, StoryHeight));
    // Reaches from 30 below the floor up to it. The style uses this mesh for the foundation and
    // also for the interior, exterior and support balconies.
    writeMesh(meshes + "foundation.mesh", wallPiece(-30.0f, 0.0f));
    writeMesh(meshes + "cornerpost.mesh", cornerPost(0.0f, StoryHeight));
    writeMesh(meshes + "ceiling.mesh", ceilingSlab());
    // The three roof names hold the same box for now, but the style refers to each by its own
    // name, so one shape can be changed without touching the others.
    writeMesh(meshes + "roof_straight.mesh", roofPiece());
    writeMesh(meshes + "roof_insidecorner.mesh", roofPiece());
    writeMesh(meshes + "roof_outsidecorner.mesh", roofPiece());
    writePng(textures + "stone.png", pattern({150, 146, 138}, 16, 8));
    // Blocks of 0 in both directions leave plain grain without joints.
    writePng(textures + "plaster.png", pattern({222, 206, 170}, 0, 0));
    writePng(textures + "planks.png", pattern({140, 96, 56}, 0, 8));
    writePng(textures + "tiles.png", pattern({170, 70, 50}, 8, 8));
    writePng(textures + "slate.png", pattern({80, 84, 96}, 16, 16));

    const Variant stone = material(textures + "stone.png");
    const Variant plaster = material(textures + "plaster.png");
    const Variant planks = material(textures + "planks.png");
    const Variant slate = material(textures + "slate.png");
    const Variant roofTiles = material(textures + "tiles.png");
    // These helpers capture the path prefixes and materials by reference and are called only
    // inside this function, while those locals are alive.
    auto floorStyle = [&](const Variant& with) {
        return Variant(ValueMap{{"elements", list({element(meshes + "slab.mesh", with)})}});
    };
    auto wallStyle = [&](const std::string& wallMesh, const Variant& with) {
        return Variant(ValueMap{{"wall-elements", list({element(meshes + wallMesh, with)})},
                                {"corner-elements", list({element(meshes + "cornerpost.mesh", with)})}});
    };
    auto pillar = [&](const Variant& with) {
        return Variant(ValueMap{{"corner-elements", list({element(meshes + "cornerpost.mesh", with)})}});
    };
    // Describes one roof layer. The pitch offset of 30 equals the height of roofPiece, so a layer
    // begins where the one below ends; change the two together. Interior and exterior get the same
    // pieces.
    auto roofLayer = [&](int maxLayer) {
        ValueMap pieces{{"straight-elements", list({element(meshes + "roof_straight.mesh", roofTiles)})},
                        {"inside-corner-elements", list({element(meshes + "roof_insidecorner.mesh", roofTiles)})},
                        {"outside-corner-elements", list({element(meshes + "roof_outsidecorner.mesh", roofTiles)})}};
        return Variant(ValueMap{{"pitch-offset", Variant(30.0f)},
                                {"max-layer-index", Variant(maxLayer)},
                                {"interior", Variant(pieces)},
                                {"exterior", Variant(pieces)}});
    };

    ValueMap style;
    // Twice Half: the pieces run from -20 to 20, so this number must follow if Half changes.
    style["tile-size"] = Variant(40.0f);
    style["story-heights"] = Variant(ValueMap{{"default", Variant(StoryHeight)}});
    ValueMap elements;
    elements["foundation"] = Variant(ValueMap{{"_FoundationDefault", wallStyle("foundation.mesh", slate)}});
    elements["ceilings"] =
        Variant(ValueMap{{"_Default", Variant(ValueMap{{"elements", list({element(meshes + "ceiling.mesh", planks)})}})}});
    elements["interior"] = Variant(ValueMap{
        {"floor", Variant(ValueMap{{"_DefaultInterior", floorStyle(planks)}})},
        {"walls", Variant(ValueMap{{"_InteriorDefault", wallStyle("wall.mesh", plaster)},
                                   {"_InteriorBalcony", wallStyle("foundation.mesh", planks)},
                                   {"_InteriorPillar", pillar(plaster)}})}});
    elements["exterior"] = Variant(ValueMap{
        {"floor", Variant(ValueMap{{"_DefaultExterior", floorStyle(stone)}, {"_DefaultDeck", floorStyle(planks)}})},
        {"walls", Variant(ValueMap{{"_ExteriorDefault", wallStyle("wall.mesh", stone)},
                                   {"_ExteriorBalcony", wallStyle("foundation.mesh", stone)},
                                   {"_ExteriorPillar", pillar(stone)}})},
        {"support-walls", Variant(ValueMap{{"_SupportDefault", wallStyle("wall.mesh", slate)},
                                           {"_SupportBalcony", wallStyle("foundation.mesh", slate)}})}});
    // The two layer entries differ only in their "max-layer-index", 2 and 1000; the pieces and the
    // pitch are the same.
    elements["roofs"] = Variant(ValueMap{{"ombrel", Variant(ValueMap{{"layers", list({roofLayer(2), roofLayer(1000)})}})}});
    style["element-styles"] = Variant(elements);

    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(style, text, true);
    // The temporary stream is flushed and closed at the end of the statement. Binary mode keeps
    // line ends untranslated, so the file has the same bytes on every platform.
    std::ofstream(prepare("meshes/buildingtiles/ombrel1.buildingstyle.json"), std::ios::binary) << text;
}

// The built-in "tremmik1" style's meshes and textures

void writeTremmik()
{
    // The prefixes built from this one end in the middle of a file name, not at a folder: exterior
    // plus "Wall.mesh" gives "exterior1_Wall.mesh" in the exterior1 meshes folder.
    const std::string set = "meshes/buildingtiles/tremmik1/";
    const std::string exterior = set + "exterior_walls/exterior1/meshes/exterior1_";
    const std::string support = set + "exterior_walls/support1/meshes/support1_";
    const std::string balcony = set + "exterior_walls/exteriorbalcony1/meshes/exteriorbalcony1_";
    const std::string interior = set + "interior_walls/interior1/meshes/interior1_";
    const std::string stairs = set + "stairs/basicstairs/meshes/basicstairs_";
    const std::string roof = set + "roofs/roof1/meshes/roof1_";
    writeMesh(set + "floors/floor1/meshes/floor1.mesh", slab());
    writeMesh(set + "ceilings/ceiling1/meshes/ceiling1.mesh", ceilingSlab());
    writeMesh(set + "foundation/meshes/foundation_Wall.mesh", wallPiece(-30.0f, 0.0f));
    writeMesh(set + "foundation/meshes/foundation_Corner.mesh", cornerPost(-30.0f, 0.0f));
    // The tile edges fill only the top band of the story, from 90 to 100.
    writeMesh(set + "tileedges/meshes/tileedges_Base.mesh", wallPiece(StoryHeight - 10.0f, StoryHeight));
    writeMesh(set + "tileedges/meshes/tileedges_corner.mesh", cornerPost(StoryHeight - 10.0f, StoryHeight));
    writeMesh(set + "pillars/meshes/exterior_pillar1.mesh", cornerPost(0.0f, StoryHeight));
    // Walls in three bands: bottom, middle and top.
    for (const std::string& prefix : {exterior, interior, support, balcony}) {
        // The middle band, from 10 to 90. It leaves 10 units free at the foot and at the top,
        // which the exterior set fills with the bottom and top pieces written below.
        writeMesh(prefix + "Wall.mesh", wallPiece(10.0f, StoryHeight - 10.0f));
        writeMesh(prefix + "Corner.mesh", cornerPost(0.0f, StoryHeight));
    }
    for (const char* name : {"Wall_Top", "Window_Wall", "Door_Wall"})
        writeMesh(exterior + name + ".mesh", wallPiece(StoryHeight - 10.0f, StoryHeight));
    for (const char* name : {"Wall_Bottom", "Window_Wall_Bottom", "Door_Wall_Bottom", "Window_Wall_Frame"})
        writeMesh(exterior + name + ".mesh", wallPiece(0.0f, 10.0f));
    for (const char* name : {"Corner_Top", "Corner_Bottom"})
        writeMesh(exterior + name + ".mesh", cornerPost(0.0f, 10.0f));
    writeMesh(support + "Wall_Top.mesh", wallPiece(StoryHeight - 10.0f, StoryHeight));
    writeMesh(support + "Corner_Top.mesh", cornerPost(StoryHeight - 10.0f, StoryHeight));
    // The interior's extra pieces all span the heights 40 to 60, which lies within the wall
    // already written from 10 to 90.
    for (const char* name : {"Wall_Middle", "Wall_Window", "Wall_Window_Middle", "Wall_Door", "Wall_Door_Middle"})
        writeMesh(interior + name + ".mesh", wallPiece(40.0f, 60.0f));
    writeMesh(interior + "Corner_Middle.mesh", cornerPost(40.0f, 60.0f));
    for (const char* level : {"Lower", "Upper"}) {
        // The first letter picks the half of the story: "Lower" starts at 0 and "Upper" at 50. A
        // further level name would need its own case, as anything not starting with L counts as
        // upper.
        const float base = level[0] == 'L' ? 0.0f : 50.0f;
        writeMesh(stairs + level + "_Stairs_Front.mesh", box({-Half, base, -Half}, {Half, base + 50.0f, -Half + 4.0f}));
        writeMesh(stairs + level + "_Stairs_Sides.mesh", box({-Half, base, -Half}, {-Half + 4.0f, base + 50.0f, Half}));
        // The top plate is the last 4 units of its half: 46 to 50 for the lower stairs, 96 to 100
        // for the upper.
        writeMesh(stairs + level + "_Stairs_Top.mesh", box({-Half, base + 46.0f, -Half}, {Half, base + 50.0f, Half}));
    }
    // Has the same heights as the lower stairs' top plate, so the platform is flush with it.
    writeMesh(stairs + "Middle_Platform.mesh", box({-Half, 46.0f, -Half}, {Half, 50.0f, Half}));
    for (const char* side : {"Interior", "Exterior"}) {
        writeMesh(roof + side + "_Straight.mesh", roofPiece());
        writeMesh(roof + side + "_InsideCorner.mesh", roofPiece());
        writeMesh(roof + side + "_OutsideCorner.mesh", roofPiece());
    }

    // The one texture written as JPEG, to match the extension in its name; the others go through
    // writePng.
    writeJpeg("textures/terrain/qv_rock2.jpg", pattern({128, 124, 118}, 16, 16));
    writePng("textures/terrain/qv_volcanic_rock1.png", pattern({70, 62, 60}, 16, 16));
    writePng("textures/buildingstyles/darkmarbletile.png", pattern({60, 60, 66}, 32, 32));
    writePng("textures/buildingstyles/lightmarbletile.png", pattern({226, 224, 218}, 32, 32));
    writePng("textures/buildingstyles/woodplanks.png", pattern({150, 104, 60}, 0, 8));
    writePng("textures/buildingstyles/woodplanks_dark.png", pattern({90, 60, 36}, 0, 8));
    writePng("textures/buildingstyles/woodplanks_red.png", pattern({150, 64, 44}, 0, 8));
    writePng("textures/buildingstyles/stonetile.png", pattern({160, 156, 146}, 16, 16));
    // Vertical joints only, every 16 pixels, which divides the side into four boards.
    writePng("textures/WoodCubeSide.png", pattern({168, 120, 72}, 64 / 4, 0));
}

// Writes three object templates: the building, a bag and an item. In the bag and the item, the
// prefix of the value names ("bag.", "item.") equals the key under which the component is listed,
// so a renamed component key needs its values renamed too.
void writeTemplates()
{
    ValueMap building{{"components", Variant(ValueMap{{"structure", Variant("StructureComponent")}})},
                      {"states", Variant(ValueMap{{"default", Variant(ValueMap{{"values", Variant(ValueMap())}})}})},
                      {"tags", Variant(ValueList{Variant("building")})}};
    // Captures nothing: the folder comes from the global gRoot by way of prepare, and the name
    // given is relative to "simulationobjects/".
    auto write = [](const std::string& name, const ValueMap& values) {
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(values, text, true);
        std::ofstream(prepare("simulationobjects/" + name), std::ios::binary) << text;
    };
    write("building.simulationobject.json", building);

    // A 3 × 2 bag of small slots and a small item that stacks to 10.
    ValueMap bagValues{{"bag.slots-x", Variant(3)},          {"bag.slots-y", Variant(2)},
                       {"bag.slot-width", Variant(1.0f)},    {"bag.slot-height", Variant(1.0f)},
                       {"bag.slot-depth", Variant(1.0f)},    {"bag.border-thickness", Variant(0.1f)},
                       {"bag.corner-thickness", Variant(0.15f)},
                       {"bag.border-color", Variant(ZylEngine::Math::Color(0.8f, 0.6f, 0.4f, 1.0f))},
                       {"bag.corner-color", Variant(ZylEngine::Math::Color(0.5f, 0.35f, 0.2f, 1.0f))},
                       {"bag.slot-tags", Variant(ValueList{Variant("small")})}};
    write("smallbag.simulationobject.json",
          ValueMap{{"components", Variant(ValueMap{{"bag", Variant("ProceduralInventoryExpansionComponent")}})},
                   {"states", Variant(ValueMap{{"default", Variant(ValueMap{{"values", Variant(bagValues)}})}})},
                   {"tags", Variant(ValueList{Variant("inventory-group")})}});
    // The size tag "small" is the same word as in the bag's slot tags above; keep the two equal
    // when either changes.
    ValueMap itemValues{{"item.max-count", Variant(10)},
                        {"item.slot-size-tag", Variant("small")},
                        {"item.slot-types", Variant(ValueList{Variant("food")})}};
    write("berries.simulationobject.json",
          ValueMap{{"components", Variant(ValueMap{{"item", Variant("InventoryItemComponent")}})},
                   {"states", Variant(ValueMap{{"default", Variant(ValueMap{{"values", Variant(itemValues)}})}})},
                   {"tags", Variant(ValueList{Variant("item")})}});
}

} // namespace

const char* const Usage =
    "zyl-structuremedia <output folder>\n"
    "  writes the demonstration buildings (ombrel, tremmik) and the structure and inventory\n"
    "  object templates under the folder, in the layout of the media tree. The folder is created\n"
    "  when missing; files of the same names are replaced.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-structuremedia", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        // Must come before the three writers, as prepare reads gRoot. Exactly one positional
        // argument is accepted, so index 0 exists.
        gRoot = arguments.positional(1, 1)[0];
        fs::create_directories(gRoot);
        // The writers share no files and depend only on gRoot, so their order is free. An
        // exception in one skips the rest and the summary, but leaves the files already written.
        writeOmbrel();
        writeTremmik();
        writeTemplates();
        tool.summary("structure media written to " + gRoot.string() + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
