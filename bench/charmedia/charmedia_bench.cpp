// Generation time of the character media. "All" writes every file into a temporary folder as the
// build does; the others build one kind in memory (no file writes).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "CharacterMedia.h"

namespace {

void BM_AllCharacterMedia(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zylcharmedia-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        const auto written = CharacterMedia::writeAll(folder.string());
        benchmark::DoNotOptimize(written.data());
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

} // namespace

BENCHMARK_MAIN();
