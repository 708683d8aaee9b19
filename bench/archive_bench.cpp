// Reads of the same bytes through the media folder source and the packed archive, each against
// bare POSIX reads (open, fstat, read into a block of the file's size, close) of the same files:
// many small files and a few large ones, both sides in one run with their order alternating
// (support/Interleaved.h). "ratio" is the POSIX median over ours (above 1: ours is faster).

#include <benchmark/benchmark.h>

#include "support/Interleaved.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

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
            std::string name(1, 'f');
            name += std::to_string(i);
            name += ".bin";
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

    // The peer: what reading the files by hand costs.
    size_t posixReadAll() const
    {
        size_t sum = 0;
        for (const std::string& name : names) {
            const std::string path = (folder / "files" / name).string();
            const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info;
            if (handle < 0 || ::fstat(handle, &info) != 0)
                std::abort();
            const size_t size = static_cast<size_t>(info.st_size);
            char* block = static_cast<char*>(std::malloc(size));
            size_t done = 0;
            while (done < size) {
                const ssize_t count = ::read(handle, block + done, size - done);
                if (count <= 0)
                    std::abort();
                done += static_cast<size_t>(count);
            }
            ::close(handle);
            benchmark::DoNotOptimize(block);
            std::free(block);
            sum += size;
        }
        return sum;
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
    ZylBench::interleave(
        state,
        [&] {
            if (UseArchive)
                benchmark::DoNotOptimize(DataSet::readAll(*set.archive, set.names));
            else
                benchmark::DoNotOptimize(DataSet::readAll(*set.files, set.names));
        },
        [&] { benchmark::DoNotOptimize(set.posixReadAll()); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.totalBytes * 2));
}

void BM_ArchiveVsPosixSmallFiles(benchmark::State& state) { readSet<true>(state, smallFiles()); }
void BM_FolderVsPosixSmallFiles(benchmark::State& state) { readSet<false>(state, smallFiles()); }
void BM_ArchiveVsPosixLargeFiles(benchmark::State& state) { readSet<true>(state, largeFiles()); }
void BM_FolderVsPosixLargeFiles(benchmark::State& state) { readSet<false>(state, largeFiles()); }

BENCHMARK(BM_ArchiveVsPosixSmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderVsPosixSmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveVsPosixLargeFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderVsPosixLargeFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
