/*
 * Supplies the image tests with fixture bytes, pixel copies, exception texts, a scratch folder and
 * a stream that fails on demand. The read helpers return copies, so results outlive the file or
 * image they came from. TempFolder depends on the running GoogleTest test for its path, and
 * CodecEnvironment registers the codecs before a test body runs.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"

namespace ImageTest {

/// A file written by tools/imagefixtures into the build folder.
inline std::string fixture(const std::string& name)
{
    return std::string(ZYL_TEST_BINARY_DIR) + "/fixtures/images/" + name;
}

inline std::vector<unsigned char> readBytes(const std::string& path)
{
    std::vector<unsigned char> bytes;
    // A file that cannot be opened gives an empty vector, just like an empty file, so a caller
    // that must tell them apart has to check first.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    unsigned char block[4096];
    size_t count;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + count);
    std::fclose(file);
    return bytes;
}

inline std::vector<unsigned char> pixelsOf(const ZylGraphics::Image& image)
{
    const unsigned char* data = image.getData(0);
    return std::vector<unsigned char>(data, data + image.getBytes());
}

/// The message of the ZylEngine::Exception the call throws, or "(no exception)".
template <class F>
std::string messageOf(F&& call)
{
    try {
        call();
    } catch (const ZylEngine::Exception& e) {
        return e.getMessage();
    }
    return "(no exception)";
}

/// A fresh temporary folder per test, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        // There is no current test outside a running one, so a TempFolder must be created in a
        // test or its fixture, not as a static object. Two in the same test share one path, and
        // the second empties the first.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mPath = std::filesystem::temp_directory_path() /
                ("zyl-images-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(mPath);
        std::filesystem::create_directories(mPath);
    }
    ~TempFolder() { std::filesystem::remove_all(mPath); }
    std::string file(const std::string& name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

/// Registers the codecs for the tests of one program.
class CodecEnvironment : public ::testing::Test {
protected:
    void SetUp() override { ZylGraphics::registerImageCodecs(); }
};

/// A stream that reads nothing but failures and accepts no bytes.
class BrokenStream : public ZylEngine::Base::Stream {
public:
    explicit BrokenStream(bool throws) : mThrows(throws) {}
    long writeData(const void*, long) override
    {
        // Covers both ways a stream can fail: by throwing, or by quietly transferring 0 bytes.
        if (mThrows)
            throw ZylEngine::Exception("disk on fire");
        return 0;
    }
    long readData(void*, long) const override
    {
        if (mThrows)
            throw ZylEngine::Exception("disk on fire");
        return 0;
    }
    void seek(long) const override {}
    long getPosition() const override { return 0; }
    long getSize() const override { return 0; }
    bool getEndOfStream() const override { return true; }

private:
    bool mThrows;
};

} // namespace ImageTest
