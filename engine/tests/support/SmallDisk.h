#pragma once

// A real small disk for the tests of full and read-only disks: a tmpfs of a given size mounted
// on a fresh folder, unmounted and removed again at the end. Mounting needs root; without it
// the test says so and skips.

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ZylTest {

class SmallDisk {
public:
    explicit SmallDisk(size_t bytes)
    {
        if (geteuid() != 0) {
            mNeedsRoot = true;
            mProblem = "mounting a small disk needs root";
            return;
        }
        char pattern[] = "/tmp/zyl_small_disk_XXXXXX";
        if (!mkdtemp(pattern)) {
            mProblem = std::string("no folder for the disk: ") + std::strerror(errno);
            return;
        }
        mFolder = pattern;
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", mFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            mProblem = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
            return;
        }
        mMounted = true;
    }
    ~SmallDisk()
    {
        if (mMounted)
            ::umount2(mFolder.c_str(), MNT_DETACH);
        if (!mFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(mFolder, ignored);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool needsRoot() const { return mNeedsRoot; }
    bool mounted() const { return mMounted; }
    const std::string& problem() const { return mProblem; }
    std::string file(const std::string& name) const { return mFolder + "/" + name; }

    size_t freeBytes() const
    {
        struct statvfs info {};
        if (::statvfs(mFolder.c_str(), &info) != 0)
            return 0;
        return static_cast<size_t>(info.f_bavail) * info.f_frsize;
    }

    /// Fills the disk with a file of its own until free bytes are left (a multiple of a page).
    bool leaveFree(size_t free)
    {
        const size_t available = freeBytes();
        if (available < free)
            return false;
        if (available == free)
            return true;
        const std::vector<char> filler(available - free, 'f');
        FILE* file = std::fopen(this->file("filler").c_str(), "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(filler.data(), 1, filler.size(), file) == filler.size();
        return std::fclose(file) == 0 && written && freeBytes() == free;
    }

    bool makeReadOnly() { return ::mount(nullptr, mFolder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string mFolder;
    std::string mProblem;
    bool mNeedsRoot = false;
    bool mMounted = false;
};

} // namespace ZylTest
