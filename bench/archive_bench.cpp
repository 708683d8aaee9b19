// Reads of the same bytes through the media folder source and the packed archive, each against
// bare POSIX reads (open, fstat, read into a block of the file's size, close) of the same files:
// many small files and a few large ones, both sides in one run with their order alternating
// (support/Interleaved.h). "ratio" is the POSIX median over ours (above 1: ours is faster).
// Each side keeps what it read; after every round, untimed, the bytes of both are compared
// file by file and released (support/Check.h).

#include <benchmark/benchmark.h>

#include "support/Check.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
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

/// A file's bytes as read by hand.
struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
};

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

    /// Our side: a stream of each file, kept for the comparison.
    template <class Source>
    static void readAll(const Source& source, const std::vector<std::string>& names,
                        std::vector<RefPointer<ZylEngine::Base::Stream>>& streams)
    {
        for (const std::string& name : names)
            streams.emplace_back(source.getResourceStream(name));
    }

    // The peer: what reading the files by hand costs; the blocks are kept for the comparison.
    void posixReadAll(std::vector<Block>& blocks) const
    {
        for (const std::string& name : names) {
            const std::string path = (folder / "files" / name).string();
            const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info;
            if (handle < 0 || ::fstat(handle, &info) != 0)
                std::abort();
            const size_t size = static_cast<size_t>(info.st_size);
            Block block{std::unique_ptr<char[]>(new char[size]), size};
            size_t done = 0;
            while (done < size) {
                const ssize_t count = ::read(handle, block.bytes.get() + done, size - done);
                if (count <= 0)
                    std::abort();
                done += static_cast<size_t>(count);
            }
            ::close(handle);
            blocks.push_back(std::move(block));
        }
    }
};

/// "" when every stream holds its file's bytes as read by hand, else the first that does not.
/// Empties both lists.
std::string compareReads(const std::vector<std::string>& names, std::vector<RefPointer<ZylEngine::Base::Stream>>& streams,
                         std::vector<Block>& blocks)
{
    std::string difference;
    if (streams.size() != names.size() || blocks.size() != names.size())
        difference = ZylBench::differs("files read of " + std::to_string(names.size()), streams.size(), blocks.size());
    for (size_t i = 0; difference.empty() && i < names.size(); ++i) {
        if (!streams[i]) {
            difference = names[i] + ": no stream";
            break;
        }
        std::vector<char> bytes(static_cast<size_t>(std::max(0L, streams[i]->getSize())));
        streams[i]->seek(0);
        const long read = streams[i]->readData(bytes.data(), static_cast<long>(bytes.size()));
        if (read != static_cast<long>(bytes.size()) || bytes.size() != blocks[i].size ||
            std::memcmp(bytes.data(), blocks[i].bytes.get(), bytes.size()) != 0)
            difference = ZylBench::differs(names[i] + ": different bytes (sizes)", bytes.size(), blocks[i].size);
    }
    streams.clear();
    blocks.clear();
    return difference;
}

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
    std::vector<RefPointer<ZylEngine::Base::Stream>> streams;
    std::vector<Block> blocks;
    streams.reserve(set.names.size());
    blocks.reserve(set.names.size());
    ZylBench::checkedInterleave(
        state,
        [&] {
            if (UseArchive)
                DataSet::readAll(*set.archive, set.names, streams);
            else
                DataSet::readAll(*set.files, set.names, streams);
        },
        [&] { set.posixReadAll(blocks); }, [&] { return compareReads(set.names, streams, blocks); });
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

ZYL_BENCHMARK_MAIN();
