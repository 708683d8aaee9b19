// Generation time of the character media. "All" writes every file into a temporary folder as the
// build does; the others build one kind in memory (no file writes). These are single-sided
// figures; what "All" wrote is checked untimed after every run (every file it names is there and
// not empty), and a file missing stops the benchmark and the program exits with status 1.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "../support/Check.h"

#include "CharacterMedia.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"

namespace {

void BM_AllCharacterMedia(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zylcharmedia-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        const auto written = CharacterMedia::writeAll(folder.string());
        benchmark::DoNotOptimize(written.data());
        state.PauseTiming();
        std::string missing = written.empty() ? "writeAll named no file" : "";
        for (const auto& name : written) {
            std::error_code error;
            const std::filesystem::path path = folder / name;
            if (missing.empty() && (!std::filesystem::is_regular_file(path, error) ||
                                    std::filesystem::file_size(path, error) == 0 || error))
                missing = "writeAll named " + path.string() + ", which is missing or empty";
        }
        state.ResumeTiming();
        if (!missing.empty()) {
            ZylBench::fail(state, missing);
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
    for (auto _ : state)
        for (const std::string& name : CharacterMedia::textureNames()) {
            const CharacterMedia::Picture picture = CharacterMedia::paintTexture(name);
            benchmark::DoNotOptimize(picture.rgba.data());
        }
}
BENCHMARK(BM_TexturePainting)->Unit(benchmark::kMillisecond);

void BM_TextureEncoding(benchmark::State& state)
{
    std::vector<CharacterMedia::Picture> pictures;
    for (const std::string& name : CharacterMedia::textureNames())
        pictures.push_back(CharacterMedia::paintTexture(name));
    for (auto _ : state)
        for (const auto& picture : pictures) {
            const auto bytes = CharacterMedia::encodePNG(picture);
            benchmark::DoNotOptimize(bytes.data());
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
