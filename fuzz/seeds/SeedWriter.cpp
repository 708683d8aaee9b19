// Writes small valid inputs for every fuzz target with the engine's own writers, plus the
// inputs that once broke a reader (deep nesting, long chains, files claiming huge sizes).
//
//   zyl-fuzzseeds <corpus folder>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "FuzzObjects.h"
#include "RecordingRenderer.h"
#include "ShadingSupport.h"
#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9/Platform.h"
#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/IO/DataSection.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/ObjectAnimation.h"
#include "ZylEngine/Tools/ObjectAnimationChannel.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylEngine/Tools/ValueMapXML.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/JPGImageCodec.h"
#include "ZylGraphics/Images/PNGImageCodec.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylMeshWriter/MeshWriter.h"
#include "ZylTool/EngineErrors.h"

namespace fs = std::filesystem;
using namespace ZylEngine;
using Tools::Variant;

namespace {

// main sets this before it calls a seed function, and both put overloads write beneath it.
fs::path root;

// Opening without append truncates, so a rerun replaces a seed of the same name and leaves other
// files in the folder alone. Binary mode matters because seeds hold NUL bytes and exact line ends
// such as "\r\n". The stream is a temporary, so it is flushed and closed before put returns.
void put(const std::string& target, const std::string& name, const std::string& bytes)
{
    fs::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary) << bytes;
}

// Takes the byte vectors of the mesh writer. The string is built from an iterator range, so zero
// bytes are kept.
void put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
{
    put(target, name, std::string(bytes.begin(), bytes.end()));
}

// Copies with the stream's own size instead of stopping at the first zero byte. The copy does not
// depend on the stream, which lets the nesting loops below build each level in a stream that dies
// at the end of the turn.
std::string bytesOf(const IO::MemoryStream& stream)
{
    return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
}

// Gives valueSeeds one map to write as JSON, as XML and, without two of its keys, in binary. The
// list and the inner map put values one level below the top.
Tools::ValueMap sampleMap()
{
    Tools::ValueMap inner;
    inner["n"] = Variant(3);
    // Quotes, angle brackets and an ampersand are the characters that the text formats have to
    // escape, so this string exercises escaping on the way out and unescaping on the way in.
    inner["s"] = Variant(std::string("text \"quoted\" <tag> & more"));
    Tools::ValueList list;
    list.push_back(Variant(1.5f));
    list.push_back(Variant(true));
    list.push_back(Variant(Math::Vector3(1, 2, 3)));
    Tools::ValueMap map;
    map["int"] = Variant(-7);
    map["float"] = Variant(0.25f);
    // Far above the largest float, about 3.4e38, so the number survives only where it is kept as a
    // double.
    map["double"] = Variant(1e300);
    map["bool"] = Variant(false);
    map["string"] = Variant(std::string("hello"));
    map["v2"] = Variant(Math::Vector2(1, 2));
    map["v4"].setVector4(Math::Vector4(1, 2, 3, 4));
    map["q"] = Variant(Math::Quaternion(0, 0, 0, 1));
    map["rect"] = Variant(Math::Rectangle(0, 0, 10, 20));
    map["color"] = Variant(Math::Color(1, 0.5f, 0, 1));
    map["list"] = Variant(list);
    map["map"] = Variant(inner);
    return map;
}

// Fills five targets: json_value_map, xml_value_map, value_stream, object_stream and value_text.
// The holder made for the value streams is used again for the object stream, so it has to stay
// alive until then.
void valueSeeds()
{
    const Tools::ValueMap map = sampleMap();
    std::string json;
    Tools::writeValueMapToJSON(map, json);
    put("json_value_map", "values.json", json);
    std::string plain;
    Tools::writeValueMapToJSON(map, plain, false);
    put("json_value_map", "plain.json", plain);
    // The "!include" key appears twice on purpose, and x is a bare key, which standard JSON does
    // not allow.
    put("json_value_map", "includes.json", "{ \"!include\" : \"a\", \"!require\" : \"b\", \"!include\" : \"c\", x : 1 }");
    // A folder named by an include once made the reader allocate 2^63 bytes.
    put("json_value_map", "include-folder.json", "{ \"!include\" : \"d\", \"!require\" : \"d\" }");
    // Files including each other many times once cost an exponential number of reads.
    std::string repeats = "{ ";
    // Each of the sixteen entries ends in a comma, so the text added after the loop has to supply
    // one more member before the closing brace.
    for (int i = 0; i < 16; ++i)
        repeats += "\"!include\" : \"m\", ";
    put("json_value_map", "include-repeats.json", repeats + "end : 1 }");
    // Standard documents as other programs write them: escapes, surrogate pairs, exponents,
    // values that end at a bracket; lone surrogates and a top level that is no map.
    put("json_value_map", "standard.json",
        "{\"text\":\"x\\\"y\\\\z\\/w\\b\\f\\n\\r\\t\","
        "\"u\":\"\\u00e9\\u20AC\\ud83d\\ude00\",\"nul\":\"a\\u0000b\",\"amp\":\"\\u0026quot;\","
        "\"\":{\"k\\\"ey\":[1,-0,-0.0,1.5e3,2E-2,1e400,123456789012,9223372036854775808,"
        "true,false,null,\"s\",[],{}]}}");
    put("json_value_map", "bad-escapes.json",
        "{\"a\":\"\\ud83d\",\"b\":\"\\ude00\",\"c\":\"\\u12G4\",\"d\":\"\\q\"}");
    // Typed values are spelled like calls, quotes inside strings are entities, the list has spaces
    // where commas would be, and lines end in "\r\n".
    put("json_value_map", "typed-and-legacy.json",
        "{\r\n   \"say &quot;hi&quot;\" : \"a &quot;b&quot; c\",\r\n"
        "   \"v\" : vector3(1.000000 2.000000 3.000000),\r\n"
        "   \"c\" : color(1.000000, 0.500000, 0.000000, 1.000000),\r\n"
        "   \"l\" : long(7),\r\n   \"n\" : [1 2 3]\r\n"
        "}\r\n");
    put("json_value_map", "top-level-list.json",
        "[1,{\"a\":1}]");

    std::string xml;
    Tools::writeValueMapToXML(map, xml);
    put("xml_value_map", "values.xml", xml);
    // Nesting once had no limit and cost the square of its depth.
    std::string deep;
    // Nothing is ever closed: 400 turns leave 800 elements open when the input ends.
    for (int i = 0; i < 400; ++i)
        deep += "<value><valuemap>";
    put("xml_value_map", "deep-nesting.xml", deep);
    // Declarations, comments, processing instructions, a doctype, CDATA and references.
    put("xml_value_map", "standard.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- a comment with <value name=\"hidden\"/> inside -->\n"
        "<!DOCTYPE values [ <!ENTITY e \"x\"> ]>\n"
        "<?process instruction?>\n"
        "<value name='a &amp; b &#65;&#x20AC;'>"
        "<string data=\"&lt;&gt;&quot;&apos;&#128512; &unknown; &#0;\"/></value>\n"
        "<value name=\"cdata\"><valuelist><value><string data=\"x\"/></value></valuelist>"
        "<![CDATA[ <value name=\"not\"/> ]]></value>\n"
        "<value name=\"m\"><valuemap><!-- inner --><value name=\"i\"><integer data=\"5\"/></value></valuemap>"
        "</value>\n");
    // The CDATA section never ends, so the second value element is only text inside it and the
    // input runs out first.
    put("xml_value_map", "unterminated.xml",
        "<value name=\"a\"><integer data=\"1\"/></value><![CDATA[ never <value name=\"b\"/> closed\n");

    // The binary form has no double or four-component vector.
    Tools::ValueMap binaryMap = map;
    binaryMap.erase("double");
    binaryMap.erase("v4");
    IO::MemoryStream binary;
    Tools::writeValueMapToStream(binaryMap, binary);
    // Seeds of this target carry one byte ahead of the payload: 0 before a map, 1 before a single
    // value, 2 before the legacy bytes. The count-and-character constructor is needed for the
    // zero, since a "\0" literal would convert to an empty string.
    put("value_stream", "map.bin", std::string(1, '\0') + bytesOf(binary));

    Fuzz::registerHolder();
    Tools::RefPointer<Fuzz::Holder> holder(new Fuzz::Holder());
    holder->setValue("count", Variant(42));
    holder->setValue("name", Variant(std::string("held")));
    IO::MemoryStream one;
    Variant(static_cast<Base::Object*>(holder.get())).write(one);
    put("value_stream", "object.bin", std::string(1, '\1') + bytesOf(one));
    // Objects inside objects once restarted the nesting count and overflowed the stack.
    std::string nested = bytesOf(one);
    // Builds from the inside out: each turn wraps the bytes so far in one more holder with a
    // single value named "h". After 300 turns the original object sits at the bottom.
    for (int i = 0; i < 300; ++i) {
        IO::MemoryStream level;
        const uint8_t code = 100;
        level.writeData(&code, 1);
        WriteStream<std::string>(level, std::string("Fuzz.Holder"));
        // The length covers what follows it: 4 bytes for the value count, 4 for the length of the
        // name, 1 for "h", then the nested bytes. A nested value of 20 bytes gives 29. Changing
        // the name or the fields below means changing this sum.
        WriteStream<uint32_t>(level, static_cast<uint32_t>(nested.size() + 4 + 4 + 1));
        WriteStream<int>(level, 1);
        WriteStream<std::string>(level, std::string("h"));
        level.writeData(nested.data(), static_cast<long>(nested.size()));
        nested = bytesOf(level);
    }
    put("value_stream", "nested-objects.bin", std::string(1, '\1') + nested);
    const uint8_t legacy[] = {16, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 3, 5, 0, 0, 0, 1, 0, 0, 0, 'b', 11, 1};
    // The size is passed because the table contains zero bytes, at which a string made from the
    // pointer alone would end.
    put("value_stream", "legacy.bin", std::string(1, '\2') + std::string(reinterpret_cast<const char*>(legacy), sizeof legacy));

    IO::MemoryStream creatable;
    // Here the object writes itself, without the Variant around it that object.bin has.
    holder->writeStreamCreatable(creatable);
    put("object_stream", "holder.bin", bytesOf(creatable));
    IO::MemoryStream unit;
    Tools::RefPointer<Math::Meters> meters(new Math::Meters());
    meters->writeStreamCreatable(unit);
    put("object_stream", "meters.bin", bytesOf(unit));

    // Plain text with no leading byte. Between them the seeds separate numbers by commas and by
    // spaces, and use a sign, an exponent and a hexadecimal form.
    put("value_text", "float", "1.5");
    put("value_text", "vector", "1, -2.5, 3e2");
    put("value_text", "colour", "1, 0.5, 0, 1");
    put("value_text", "hex", "0x1F");
    put("value_text", "bool", "true");
    put("value_text", "rect", "0 0 10 20");
}

// Each child is filled before it is added to its parent, pass into technique and technique into
// root, so the written text is complete whether or not adding makes a copy.
void sectionSeeds()
{
    // Hides the file-level root inside this function; put still writes beneath the corpus folder.
    IO::DataSection root;
    IO::DataSection technique;
    technique.setType("technique");
    technique.addParam("Default");
    IO::DataSection pass;
    pass.setType("pass");
    IO::DataComponent component;
    component.setName("colour");
    component.addParam("1");
    component.addParam("0.5");
    pass.addComponent(component);
    technique.addSection(pass);
    root.addSection(technique);
    IO::MemoryStream out;
    root.write(out);
    put("nested_sections", "sections.txt", bytesOf(out));
    // "begin" lines once recursed without a limit.
    std::string begins;
    // The sections have neither a type nor an "end", so the reader meets 1000 open levels when the
    // text stops.
    for (int i = 0; i < 1000; ++i)
        begins += "begin\n";
    put("nested_sections", "deep-begin.txt", begins);
}

// The archiver works on a file path, not on a stream, so the archive is made in the temporary
// folder, read back as bytes and removed.
void archiveSeeds()
{
    const std::string path = (fs::temp_directory_path() / "zyl_fuzz_seed.zyl").string();
    // Clears what an interrupted run may have left, so that the archiver starts without an
    // existing file.
    fs::remove(path);
    {
        // The inner scope gives up this reference to the archiver before the file is opened for
        // reading below.
        Tools::RefPointer<IO::Archiver> archive(new IO::Archiver("seed", path, false));
        archive->writeFile("textures/a.png", "abc", 3);
        archive->writeFile("Readme.txt", "hello archive", 13);
        // An entry of length zero, a boundary case for offsets and sizes in the index.
        archive->writeFile("_hidden/b", "", 0);
        archive->writeFile("gone", "x", 1);
        // Written and deleted again before the save, so the archive comes from a history that
        // includes a deletion.
        archive->deleteFile("gone");
        archive->save();
    }
    std::ifstream in(path, std::ios::binary);
    put("archive_index", "archive.zyl", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    fs::remove(path);
}

// Covers float, vector and bool keyframes over two objects, with one channel holding two keys and
// the others one. The raw channel and object pointers are used only while animation still holds
// its reference.
void animationSeeds()
{
    Tools::RefPointer<Tools::Animation> animation(new Tools::Animation());
    Tools::ObjectAnimation* body = animation->addObjectAnimation("Body", nullptr);
    Tools::ObjectAnimationChannel* x = body->addChannel("x");
    x->addKeyframe(0.0f, Variant(1.5f), Tools::Keyframe::Straight, 1, 0);
    x->addKeyframe(2.0f, Variant(-4.0f), Tools::Keyframe::Smooth, 0, 1);
    body->addChannel("size")->addKeyframe(1.0f, Variant(Math::Vector2(2, 3)), Tools::Keyframe::Linear, 1, 1);
    animation->addObjectAnimation("Arm", nullptr)->addChannel("on")->addKeyframe(0.5f, Variant(true));
    IO::MemoryStream out;
    animation->writeStream(out);
    put("animation_stream", "animation.bin", bytesOf(out));
}

void meshSeeds()
{
    using namespace ZylMeshWriter;
    const Math::Quaternion identity(0, 0, 0, 1);
    const Math::Vector3 one(1, 1, 1);
    // Bones name their parent by text, and an empty name marks the root. Parents stand before
    // their children here, and the last bone has a scale other than one.
    const std::vector<Bone> bones = {{"Root", "", {0, 1, 0}, identity, one, 1.0f},
                                     {"Arm", "Root", {2, 0, 0}, identity, one, 2.0f},
                                     {"Hand", "Arm", {1, 0, 0}, identity, {2, 2, 2}, 0.5f}};
    put("skeleton_stream", "three-bones.bin", writeSkeleton(bones));
    // Parents were once found by scanning every earlier bone.
    std::vector<Bone> chain;
    for (int i = 0; i < 500; ++i)
        chain.push_back({"b" + std::to_string(i), i ? "b" + std::to_string(i - 1) : "", {1, 0, 0}, identity, one, 1.0f});
    put("skeleton_stream", "long-chain.bin", writeSkeleton(chain));

    MeshFile plane;
    plane.addLOD(SectionKind::Mesh1, makePlane(1.0f));
    put("mesh_stream", "plane-mesh1.mesh", plane.bytes());
    MeshFile cube;
    // The same bones go in twice: into the level of detail, announced by hasSkeleton, and into the
    // file as a skeleton of its own through addSkeleton.
    LevelOfDetail lod = makeCube(1.0f, 1);
    lod.hasSkeleton = true;
    lod.bones = bones;
    cube.addLOD(SectionKind::Mesh5, lod);
    cube.addSkeleton(bones);
    put("mesh_stream", "cube-mesh5.mesh", cube.bytes());
    MeshFile mesh4;
    mesh4.addLOD(SectionKind::Mesh4, makeCube(2.0f, 0));
    put("mesh_stream", "cube-mesh4.mesh", mesh4.bytes());
}

void materialSeeds()
{
    // Stays alive to the end of the function, so both material seeds are written while it exists.
    ShadingTest::ShadingEnvironment environment;
    environment.writeFile("s", "begin float f\n\tvalue 1\nend\nbegin technique T\n\tbegin pass\n\tend\nend\n");
    Tools::RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
    material->setName("body");
    material->setFloat("shine", 3.0f);
    material->setColor("tint", Math::Color(1, 0.5f, 0, 1));
    material->addSubMaterial()->setName("inner");
    IO::MemoryStream out;
    material->writeStream(out);
    put("material_stream", "material.bin", bytesOf(out));

    // Materials held in values once restarted the nesting count.
    std::string nested;
    // Level 0 is the innermost material and holds no value; levels 1 to 40 each hold the one
    // before as their only value, giving 41 materials in all.
    for (int i = 0; i <= 40; ++i) {
        IO::MemoryStream level;
        level.writeData("1tam", 4);
        WriteStream<std::string>(level, std::string("m"));
        WriteStream<bool>(level, false);
        WriteStream<std::string>(level, std::string());
        // The count has to agree with the block below, which writes one value on each level except
        // the innermost.
        WriteStream<int>(level, i == 0 ? 0 : 1);
        if (i > 0) {
            WriteStream<std::string>(level, std::string("v"));
            const uint8_t code = 100;
            level.writeData(&code, 1);
            WriteStream<std::string>(level, std::string("Material"));
            // Only the nested bytes are counted, since the material written in the last turn is
            // already the complete body of the object. The nested holders in valueSeeds need extra
            // bytes here because their fields are written after the length.
            WriteStream<uint32_t>(level, static_cast<uint32_t>(nested.size()));
            level.writeData(nested.data(), static_cast<long>(nested.size()));
        }
        WriteStream<int>(level, 0);
        WriteStream<int>(level, 0);
        nested = bytesOf(level);
    }
    put("material_stream", "nested-materials.bin", nested);
}

// Appends one PNG chunk: length, type, data, checksum. The length is a separate argument so that a
// chunk can claim more data than it carries; the checksum is computed over the bytes really
// present.
void appendChunk(std::string& file, const char* type, const std::string& data, uint32_t length)
{
    // PNG numbers are big-endian, so the highest byte goes first: 13 becomes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8)
        file += static_cast<char>(length >> shift);
    // The checksum covers the type and the data but not the length, so these two are joined first.
    std::string body = std::string(type, 4) + data;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
    file += body;
    for (int shift = 24; shift >= 0; shift -= 8)
        file += static_cast<char>(crc >> shift);
}

void imageSeeds()
{
    ZylGraphics::Image rgba;
    // No pixels are passed in; the loop below writes all 7 * 5 * 4 = 140 bytes.
    rgba.setData(nullptr, 7, 5, 1, ZylGraphics::PixelFormat::RGBA8, 0);
    // The product is cut to a byte, so values wrap and neighbours differ: i = 6 gives 222, i = 7
    // gives 259 - 256 = 3.
    for (int i = 0; i < 7 * 5 * 4; ++i)
        rgba.getData()[i] = static_cast<unsigned char>(i * 37);
    ZylGraphics::Image rgb = rgba;
    rgb.convert(ZylGraphics::PixelFormat::RGB8);
    IO::MemoryStream png;
    ZylGraphics::PNGImageCodec().encode(rgba, png);
    put("png_image", "rgba.png", bytesOf(png));
    IO::MemoryStream pngRgb;
    ZylGraphics::PNGImageCodec().encode(rgb, pngRgb);
    put("png_image", "rgb.png", bytesOf(pngRgb));
    // An ancillary chunk claiming nearly 2 GB was allocated and zero-filled.
    std::string huge = "\x89PNG\r\n\x1a\n";
    // The explicit 13 keeps the zero bytes of the literal, which would otherwise end the string
    // early.
    appendChunk(huge, "IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13), 13);
    // The claimed length is still below PNG's limit of 2^31 - 1, so the number itself is legal,
    // while no data follows.
    appendChunk(huge, "sPLT", "", 0x7ffffff0u);
    put("png_image", "huge-chunk.png", huge);

    IO::MemoryStream jpeg;
    ZylGraphics::JPGImageCodec().encode(rgb, jpeg);
    const std::string baseline = bytesOf(jpeg);
    put("jpeg_image", "rgb.jpg", baseline);
    // A progressive file claiming a huge size once made libjpeg allocate gigabytes.
    const size_t frame = baseline.find("\xFF\xC0");
    // FF C0 marks a baseline frame header. If the encoder wrote none, there is nothing to patch
    // and both progressive seeds are left out.
    if (frame != std::string::npos) {
        const auto claiming = [&](int width, int height, bool full) {
            std::string file = baseline;
            // C2 turns the marker into that of a progressive frame. After the marker come two
            // length bytes and one precision byte, so height starts at offset 5 and width at 7,
            // high byte first: 16384 is 40 00. The compressed data stays that of the small
            // picture.
            file[frame + 1] = '\xC2';
            file[frame + 5] = static_cast<char>(height >> 8);
            file[frame + 6] = static_cast<char>(height);
            file[frame + 7] = static_cast<char>(width >> 8);
            file[frame + 8] = static_cast<char>(width);
            // Offset 11 holds the sampling factors of the first component, and 0x11 means one by
            // one.
            if (full)
                file[frame + 11] = 0x11;
            return file;
        };
        put("jpeg_image", "progressive-huge.jpg", claiming(16384, 16384, false));
        put("jpeg_image", "progressive-memory.jpg", claiming(8192, 4096, true));
    }
}

// Lets D3DX write the files from textures made on the recording backend. Every object obtained
// here is released by hand, on the early return as well.
void ddsSeeds()
{
    auto log = std::make_shared<ZylD3D9::CallLog>();
    IDirect3D9* direct3D =
        ZylD3D9::createDirect3D(ZylD3D9::Backend::Recording, std::make_shared<ZylD3D9::FaultScript>(), log);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    // Without a device there are no DDS seeds, but the run goes on with the other targets.
    if (direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                               &device) != D3D_OK) {
        direct3D->Release();
        return;
    }
    // A level count of 0 asks D3DX for the full chain, here 8, 4, 2 and 1 pixels; 1 gives the top
    // level alone and 2 gives 8 and 4. The size of 8 fits the 4 by 4 blocks of the DXT formats.
    const struct {
        const char* name;
        D3DFORMAT format;
        UINT size;
        UINT levels;
    } kinds[] = {{"argb-mips.dds", D3DFMT_A8R8G8B8, 8, 0}, {"dxt1.dds", D3DFMT_DXT1, 8, 1}, {"dxt5.dds", D3DFMT_DXT5, 8, 2}};
    for (const auto& kind : kinds) {
        IDirect3DTexture9* texture = nullptr;
        if (D3DXCreateTexture(device, kind.size, kind.size, kind.levels, 0, kind.format, D3DPOOL_MANAGED, &texture) != D3D_OK)
            continue;
        LPD3DXBUFFER saved = nullptr;
        if (D3DXSaveTextureToFileInMemory(&saved, D3DXIFF_DDS, texture, nullptr) == D3D_OK && saved) {
            put("dds_texture", kind.name,
                std::string(static_cast<const char*>(saved->GetBufferPointer()), saved->GetBufferSize()));
            // Released only after put has copied the bytes out of the buffer.
            saved->Release();
        }
        texture->Release();
    }
    device->Release();
    direct3D->Release();
}

void textSeeds()
{
    // The marker stands on both sides of each tag. It is joined at run time, which keeps a
    // hexadecimal escape from swallowing letters that follow it, as in "\xADcolor".
    const std::string tag(1, static_cast<char>(0xAD));
    put("formatted_text", "plain.txt", "Some words that wrap\nacross lines and  spaces\r\n");
    // The last tag is never closed and has two colour numbers where the first has four; "unknown"
    // stands where a tag name is expected.
    put("formatted_text", "tags.txt",
        "Red " + tag + "color:1,0,0,1" + tag + "words " + tag + "font:f.ttf|14:2" + tag + "bigger " + tag +
            "image:i.png:0" + tag + " after the picture " + tag + "unknown" + tag + "end" + tag + "color:0,1");
}

void shaderSeeds()
{
    // The engine's own shader files.
    for (const char* name : {"default.shader", "common.shader", "gui_brush.shader", "composite.shader"}) {
        // The files come from the source tree known at build time. One that cannot be opened is
        // skipped without a message.
        std::ifstream in(fs::path(ZYL_SOURCE_DIR) / "media/core/shaders" / name, std::ios::binary);
        if (in)
            put("shader_file", name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
}

} // namespace

const char* const Usage =
    "zyl-fuzzseeds <corpus folder>\n"
    "  writes the seed inputs of the fuzz targets into <corpus folder>/<target>/ with the engine's\n"
    "  own writers (values, sections, archives, animations, meshes, images, DDS, texts, shaders,\n"
    "  materials). It only adds and replaces files; run it on fuzz/corpus to refresh the seeds.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-fuzzseeds", Usage);
    // The callback captures by reference, which is sound because run finishes before tool goes out
    // of scope.
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        // Has to come before the first seed function, since put builds each path from it.
        root = arguments.positional(1, 1)[0];
        // The material seeds make a core of their own; the others share one made afterwards.
        materialSeeds();
        valueSeeds();
        sectionSeeds();
        archiveSeeds();
        animationSeeds();
        meshSeeds();
        imageSeeds();
        ddsSeeds();
        textSeeds();
        shaderSeeds();
        tool.summary("seeds written to " + root.string() + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
