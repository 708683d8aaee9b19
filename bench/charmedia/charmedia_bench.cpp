// Generation time of the character media. "All" writes every file into a temporary folder as the
// build does; the others build one kind in memory (no file writes). These are single-sided
// figures. Untimed after every run, what was made is checked: "All" must have written every file
// it names, not empty, and each texture layer read back from its file (decoded by libpng) must
// hold the pattern the layer is meant to carry; the painted layers must hold the same, and an
// encoded layer must decode to the picture it was made from. A wrong result stops the benchmark
// and the program exits with status 1.
#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

#include "../support/Check.h"

#include "BodyAtlas.h"
#include "CharacterMedia.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"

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
    for (auto _ : state) {
        ZylMeshWriter::MeshFile file;
        file.addLOD(ZylMeshWriter::SectionKind::Mesh5, CharacterMedia::buildSkeletonLOD());
        benchmark::DoNotOptimize(file.bytes().data());
    }
}
BENCHMARK(BM_SkeletonAndAnimations)->Unit(benchmark::kMillisecond);

void BM_PartMeshes(benchmark::State& state)
{
    for (auto _ : state)
        for (const std::string& part : CharacterMedia::partNames()) {
            ZylMeshWriter::MeshFile file;
            file.addLOD(ZylMeshWriter::SectionKind::Mesh5, CharacterMedia::buildPartLOD(part));
            benchmark::DoNotOptimize(file.bytes().data());
        }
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

/// Moves every vertex's position and normal: with arg 1 by its weighted bones (skinning), with
/// arg 0 by one matrix (the same meshes unskinned). Same vertices in, same kind of output.
void BM_CharacterVertices(benchmark::State& state)
{
    const Character& c = character();
    const bool skinned = state.range(0) == 1;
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
    }
    state.counters["vertices"] = double(c.vertices);
}
// Arguments alternate so neither side always runs first.
BENCHMARK(BM_CharacterVertices)->Arg(1)->Arg(0)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

ZYL_BENCHMARK_MAIN();
