// Archive reads against plain file reads of the same bytes: many small files and a few
// large ones. The "files_time_ratio" counter is archive time / plain-file time per pass.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace {

namespace fs = std::filesystem;
using ZylEngine::Tools::RefPointer;

struct DataSet {
    fs::path folder;
    fs::path archivePath;
    std::vector<std::string> names;
    size_t totalBytes = 0;
    RefPointer<ZylEngine::IO::Archiver> archive;
    RefPointer<ZylEngine::IO::FileResourceManagerSource> files;

    DataSet(const std::string& label, int count, size_t size)
    {
        folder = fs::temp_directory_path() / ("zyl-archive-bench-" + label + "-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "files");
        archivePath = folder / "data.archive";
        RefPointer<ZylEngine::IO::Archiver> writer(new ZylEngine::IO::Archiver("w", archivePath.string(), false));
        std::string bytes(size, '\0');
        for (int i = 0; i < count; ++i) {
            for (size_t j = 0; j < size; ++j)
                bytes[j] = static_cast<char>((i * 31 + j * 7) & 0xFF);
            const std::string name = "f" + std::to_string(i) + ".bin";
            FILE* file = std::fopen((folder / "files" / name).c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
            writer->writeFile(name, bytes.data(), static_cast<unsigned>(bytes.size()));
            names.push_back(name);
            totalBytes += size;
        }
        writer->save();
        writer = nullptr;
        archive = new ZylEngine::IO::Archiver("r", archivePath.string(), true);
        files = new ZylEngine::IO::FileResourceManagerSource("f", (folder / "files").string());
    }
    ~DataSet()
    {
        archive = nullptr;
        fs::remove_all(folder);
    }

    template <class Source>
    static size_t readAll(const Source& source, const std::vector<std::string>& names)
    {
        size_t sum = 0;
        for (const std::string& name : names) {
            RefPointer<ZylEngine::Base::Stream> stream(source.getResourceStream(name));
            sum += static_cast<size_t>(stream->getSize());
        }
        return sum;
    }

    double plainFileSeconds() const
    {
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < 5; ++pass)
            benchmark::DoNotOptimize(readAll(*files, names));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 5;
    }
};

DataSet& smallFiles()
{
    static DataSet set("small", 2000, 1024);
    return set;
}

DataSet& largeFiles()
{
    static DataSet set("large", 4, 8 * 1024 * 1024);
    return set;
}

template <bool UseArchive>
void readSet(benchmark::State& state, DataSet& set)
{
    const double plain = set.plainFileSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (UseArchive)
            benchmark::DoNotOptimize(DataSet::readAll(*set.archive, set.names));
        else
            benchmark::DoNotOptimize(DataSet::readAll(*set.files, set.names));
    }
    const double perPass = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.totalBytes));
    state.counters["files_time_ratio"] = perPass / plain;
}

void BM_ArchiveSmallFiles(benchmark::State& state) { readSet<true>(state, smallFiles()); }
void BM_PlainSmallFiles(benchmark::State& state) { readSet<false>(state, smallFiles()); }
void BM_ArchiveLargeFiles(benchmark::State& state) { readSet<true>(state, largeFiles()); }
void BM_PlainLargeFiles(benchmark::State& state) { readSet<false>(state, largeFiles()); }

BENCHMARK(BM_ArchiveSmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveLargeFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLargeFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
