/*
 * Checks the streams, the typed ReadStream and WriteStream functions, the section reader, the
 * whole-file helpers and Buffer by comparing exact bytes, positions and error texts. Memory tests
 * mostly build a stream from literal bytes, act on it and compare its content as a string. File
 * tests work in a folder of their own, whose listing shows whether a replacement left something
 * behind. Failing calls go through messageOf(), which turns an exception into text. One test forks
 * two writers against a reading parent, and the disk tests skip themselves where the system lacks
 * what they need.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/IO/SectionStreamReader.h"
#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/Buffer.h"
#include "CopyingStream.h"
#include "support/SmallDisk.h"

using ZylEngine::Exception;
using ZylEngine::IO::FileStream;
using ZylEngine::IO::MemoryStream;
using ZylEngine::IO::SectionStreamReader;
using ZylEngine::Tools::Buffer;

namespace {

// Takes the whole content whatever the position is, and uses the size instead of a terminator, so
// zero bytes survive.
std::string bytesOf(const MemoryStream& stream)
{
    return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
}

// The returned stream stands at its first byte, so a test can read from it at once.
MemoryStream streamOf(const std::string& bytes)
{
    return MemoryStream(bytes.data(), static_cast<long>(bytes.size()));
}

// Catches the engine's Exception and nothing else; another type passes through and fails the test.
// The marker text returned at the end stands for a call that came back normally.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

class FileStreamFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDir = std::filesystem::temp_directory_path() /
               ("zyl_stream_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    std::string path(const std::string& name) const { return (mDir / name).string(); }
    /// The names in the folder, sorted.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mDir))
            names.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so sort before comparing with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path mDir;
};

} // namespace

// A write that does not fit sets the capacity to its count plus twice the old capacity: 10 + 2 * 0
// = 10 for the first write, then 1 + 2 * 10 = 21 for one more byte.
TEST(MemoryStream, GrowsByCountPlusTwiceCapacityAndNeverShrinks)
{
    MemoryStream stream;
    EXPECT_EQ(stream.getData(), nullptr);
    const char ten[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(stream.writeData(ten, 10), 10);
    EXPECT_EQ(stream.getCapacity(), 10);
    EXPECT_EQ(stream.writeData("x", 1), 1);
    EXPECT_EQ(stream.getCapacity(), 21);
    EXPECT_EQ(stream.getSize(), 11);
    EXPECT_EQ(stream.getPosition(), 11);
    EXPECT_EQ(stream.writeData("y", 0), 0);

    // Writing in the middle overwrites and keeps the size.
    stream.seek(2);
    stream.writeData("ab", 2);
    EXPECT_EQ(bytesOf(stream), "01ab456789x");

    // A stream built with a size is that long at once; its bytes start as zeros.
    MemoryStream sized(16);
    EXPECT_EQ(sized.getSize(), 16);
    EXPECT_EQ(bytesOf(sized), std::string(16, '\0'));
    // The position starts at 0 although the size is 16, so these four bytes overwrite zeros and
    // add no length.
    sized.writeData("abcd", 4);
    EXPECT_EQ(sized.getSize(), 16);
}

TEST(MemoryStream, ReadsAndSeeksStayInsideTheContent)
{
    MemoryStream stream = streamOf("0123456789");
    char out[8] = {};
    stream.seek(8);
    // Two of the ten bytes are left after position 8, so a request for five returns 2 and does not
    // fail.
    EXPECT_EQ(stream.readData(out, 5), 2);
    EXPECT_EQ(std::string(out, 2), "89");
    EXPECT_TRUE(stream.getEndOfStream());
    EXPECT_EQ(stream.readData(out, 5), 0);

    // Targets outside the content, on either side, land on the end. The seek to 3 first moves the
    // position away, so a 10 cannot be left over from the pass before.
    for (long target : {100L, -1L, 10L}) {
        stream.seek(3);
        stream.seek(target);
        EXPECT_EQ(stream.getPosition(), 10) << target;
    }
}

TEST(MemoryStream, ResetKeepsTheBlockAndClearFreesIt)
{
    MemoryStream stream = streamOf("hello world");
    const char* block = stream.getData();
    stream.reset();
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(stream.getCapacity(), 11);
    stream.writeData("abc", 3);
    // Three bytes fit into the 11 kept by reset(), so the write must not move the block.
    EXPECT_EQ(stream.getData(), block);
    EXPECT_EQ(bytesOf(stream), "abc");

    // allocate() adds to the capacity, 11 + 20 = 31, and leaves the size alone.
    stream.allocate(20);
    EXPECT_EQ(stream.getCapacity(), 31);
    EXPECT_EQ(stream.getSize(), 3);

    stream.clear();
    EXPECT_EQ(stream.getData(), nullptr);
    EXPECT_EQ(stream.getCapacity(), 0);
    EXPECT_EQ(stream.getSize(), 0);
}

TEST(MemoryStream, CopiesOwnTheirBytesAndSetDataMayReuseItsOwnBlock)
{
    MemoryStream original = streamOf("abcdef");
    original.seek(2);
    MemoryStream copy(original);
    EXPECT_NE(copy.getData(), original.getData());
    // The position is copied along with the bytes, so the write below lands at index 2 of the
    // copy.
    EXPECT_EQ(copy.getPosition(), 2);
    copy.writeData("XY", 2);
    EXPECT_EQ(bytesOf(original), "abcdef");
    EXPECT_EQ(bytesOf(copy), "abXYef");

    original = copy;
    EXPECT_EQ(bytesOf(original), "abXYef");

    // Keeping part of its own contents.
    copy.setData(copy.getData() + 2, 3);
    EXPECT_EQ(bytesOf(copy), "XYe");
    EXPECT_EQ(copy.getPosition(), 0);

    Buffer buffer;
    buffer.setCopy(reinterpret_cast<const unsigned char*>("buf"), 3);
    EXPECT_EQ(bytesOf(MemoryStream(buffer)), "buf");
}

TEST(Stream, ReadLineSplitsAtLineFeedsAndDropsCarriageReturns)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A line feed ends a line and does not start another, so "\nx\n" gives two lines, not three. A
    // carriage return is dropped even in the middle of a line.
    const Case cases[] = {
        {"abc", {"abc"}},
        {"\nx\n", {"", "x"}},
        {"a\rb\n", {"ab"}},
        {"a\r\nb", {"a", "b"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        MemoryStream stream = streamOf(c.bytes);
        std::vector<std::string> lines;
        // The end is tested before the read, so an empty stream yields no lines at all. Reading on
        // at the end gives an empty string, not an exception.
        while (!stream.getEndOfStream())
            lines.push_back(stream.readLine());
        EXPECT_EQ(lines, c.lines) << c.bytes;
        EXPECT_EQ(stream.readLine(), "");
    }
}

TEST(Stream, WritesLinesAndReadsContentsFromThePosition)
{
    MemoryStream stream;
    stream.writeLine("x");
    EXPECT_EQ(bytesOf(stream), std::string("x\r\n"));

    stream.reset();
    // The write stores all five bytes, but reading into a string stops at the first zero byte:
    // "ab" from position 0 and "cd" from position 3. Right after the write the position is at the
    // end, so nothing is left to read.
    stream.writeContentsFromString(std::string("ab\0cd", 5));
    EXPECT_EQ(stream.getSize(), 5);
    EXPECT_EQ(stream.readContentsIntoString(), "");
    stream.seek(0);
    EXPECT_EQ(stream.readContentsIntoString(), "ab");
    stream.seek(3);
    std::string out = "old";
    stream.getContents(out);
    EXPECT_EQ(out, "cd");
}

TEST(StreamFunctions, WriteTheLittleEndianBinaryForms)
{
    MemoryStream stream;
    ZylEngine::WriteStream(stream, 1);
    ZylEngine::WriteStream(stream, -2);
    ZylEngine::WriteStream(stream, true);
    ZylEngine::WriteStream(stream, false);
    ZylEngine::WriteStream(stream, std::string("ab"));
    // A char pointer also converts to bool; the expected bytes pin that a literal is written as
    // text, with its count in front.
    ZylEngine::WriteStream(stream, "c");
    ZylEngine::WriteStream(stream, std::string());
    // The length is given because the literal holds zero bytes. It adds up two ints of 4, two
    // bools of 1, "ab" with its count as 6, "c" as 5 and the empty string as a bare count of 4, in
    // total 25.
    const std::string expected("\x01\0\0\0" "\xFE\xFF\xFF\xFF" "\x01" "\x00"
                               "\x02\0\0\0ab" "\x01\0\0\0c" "\0\0\0\0",
                               4 + 4 + 1 + 1 + 6 + 5 + 4);
    EXPECT_EQ(bytesOf(stream), expected);

    stream.seek(0);
    int i = 0;
    bool b = false;
    std::string s;
    EXPECT_EQ(ZylEngine::ReadStream(stream, i), 1);
    EXPECT_EQ(ZylEngine::ReadStream(stream, i), -2);
    EXPECT_TRUE(ZylEngine::ReadStream(stream, b));
    EXPECT_FALSE(ZylEngine::ReadStream(stream, b));
    EXPECT_EQ(ZylEngine::ReadStream<std::string>(stream, s), "ab");
    EXPECT_EQ(ZylEngine::ReadStream(stream, s), "c");
    // An empty string read from the stream must replace the old text, not leave it standing.
    s = "old";
    EXPECT_EQ(ZylEngine::ReadStream(stream, s), "");
    EXPECT_TRUE(stream.getEndOfStream());

    // A byte of 2 reads as true, so the reader does not insist on 1.
    MemoryStream two = streamOf("\x02");
    EXPECT_TRUE(ZylEngine::ReadStream(two, b));
}

TEST(StreamFunctions, StringCountIsLimitedAndCheckedAgainstTheBytesLeft)
{
    // Exactly the limit is accepted.
    MemoryStream big;
    ZylEngine::WriteStream(big, std::string(10000000, 'z'));
    big.seek(0);
    std::string s;
    ZylEngine::ReadStream(big, s);
    EXPECT_EQ(s.size(), 10000000u);

    // One more is refused before the target is touched; only the count was consumed.
    MemoryStream tooBig;
    // Just the count is written, with three bytes behind it, so the refusal must come from the
    // count itself. The position of 4 checked below is the end of those count bytes.
    ZylEngine::WriteStream(tooBig, 10000001);
    tooBig.writeData("abc", 3);
    tooBig.seek(0);
    s = "keep";
    EXPECT_EQ(messageOf([&] { ZylEngine::ReadStream(tooBig, s); }),
              "Exception in ReadStream<String> - String exceeds max allowable size.");
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(tooBig.getPosition(), 4);

    // A caller's own limit.
    MemoryStream named;
    ZylEngine::WriteStream(named, std::string("abcdef"));
    named.seek(0);
    // The limit is inclusive: six characters fail against 5 and pass against 6.
    EXPECT_EQ(messageOf([&] { ZylEngine::ReadStream<std::string>(named, s, 5); }),
              "Exception in ReadStream<String> - String exceeds max allowable size.");
    named.seek(0);
    EXPECT_EQ(ZylEngine::ReadStream<std::string>(named, s, 6), "abcdef");

    // A count larger than what the stream holds throws without allocating.
    MemoryStream truncated = streamOf(std::string("\x00\x00\x10\x00" "abc", 7));
    s = "keep";
    // The count bytes 00 00 10 00 mean 1048576, which is below the ten million limit, so it is the
    // comparison with the three bytes left that refuses it.
    EXPECT_NE(messageOf([&] { ZylEngine::ReadStream(truncated, s); }), "<no exception>");
    EXPECT_EQ(s, "keep");
}

TEST(StreamFunctions, InPlaceReadsMatchCopyingReads)
{
    MemoryStream block = streamOf("abcdef");
    // A request that cannot be met in full returns null and leaves the position where it was.
    EXPECT_EQ(block.readInPlace(7), nullptr);
    EXPECT_EQ(block.readInPlace(-1), nullptr);
    EXPECT_EQ(block.getPosition(), 0);
    ASSERT_NE(block.readInPlace(4), nullptr);
    EXPECT_EQ(std::string(block.readInPlace(2), 2), "ef");
    // Zero bytes at the end still give a pointer, so null keeps its one meaning of failure.
    EXPECT_NE(block.readInPlace(0), nullptr);
    EXPECT_EQ(block.readInPlace(1), nullptr);
    // This stream returns null although a byte is there, so its callers have to copy instead.
    EXPECT_EQ(CopyingStream("abc").readInPlace(1), nullptr);

    // Whole, cut inside a count and cut inside a text: both kinds of stream give the same values,
    // the same errors and end at the same position.
    const std::string whole("\x02\0\0\0ab" "\x07\0\0\0" "\0\0\0\0" "\x03\0\0\0xyz", 21);
    // The records start at 0 for "ab", 6 for the number, 10 for the empty text and 14 for "xyz". A
    // cut at 12 falls inside the third count, and a cut at 19 leaves one character of "xyz".
    for (size_t cut : {whole.size(), size_t(12), size_t(19)}) {
        const std::string bytes = whole.substr(0, cut);
        MemoryStream inPlace = streamOf(bytes);
        CopyingStream copying(bytes);
        std::vector<std::string> results;
        for (const ZylEngine::Base::Stream* stream : {static_cast<const ZylEngine::Base::Stream*>(&inPlace),
                                                       static_cast<const ZylEngine::Base::Stream*>(&copying)}) {
            std::string text, out;
            int number = 0;
            const std::string error = messageOf([&] {
                // Values are appended one by one, so whatever was read before an exception stays
                // in the result and shows how far the stream got.
                out += ZylEngine::ReadStream(*stream, text) + "|";
                out += std::to_string(ZylEngine::ReadStream(*stream, number)) + "|";
                out += ZylEngine::ReadStream(*stream, text) + "|";
                out += ZylEngine::ReadStream(*stream, text) + "|";
            });
            results.push_back(out + error + "@" + std::to_string(stream->getPosition()));
        }
        EXPECT_EQ(results[0], results[1]) << cut;
        if (cut == whole.size()) {
            EXPECT_EQ(results[0], "ab|7||xyz|<no exception>@21");
        }
    }
}

// An int needs four bytes and finds three, and the empty stream has none for the others. After
// each failure the target must still hold its old value.
TEST(StreamFunctions, ShortReadsThrow)
{
    int i = 7;
    bool b = true;
    std::string s = "keep";
    MemoryStream threeBytes = streamOf("abc");
    EXPECT_THROW(ZylEngine::ReadStream(threeBytes, i), Exception);
    EXPECT_EQ(i, 7);
    MemoryStream empty;
    EXPECT_THROW(ZylEngine::ReadStream(empty, b), Exception);
    EXPECT_THROW(ZylEngine::ReadStream(empty, s), Exception);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, "keep");
}

TEST(StreamFunctions, RawValuesMoveTheirBytesAndShortReadsKeepDefaults)
{
    struct Pair {
        float a = 1.5f;
        float b = 2.5f;
    };
    MemoryStream stream;
    ZylEngine::WriteStream(stream, Pair{3.0f, 4.0f});
    EXPECT_EQ(stream.getSize(), 8);
    stream.seek(0);
    Pair p;
    ZylEngine::ReadStream(stream, p);
    EXPECT_EQ(p.a, 3.0f);
    EXPECT_EQ(p.b, 4.0f);

    // From offset 4 just one float of the eight bytes is left. It fills the first member with 4.0,
    // while the second keeps its default of 2.5; unlike ReadStream, read() does not throw here.
    stream.seek(4);
    const Pair partial = stream.read<Pair>();
    EXPECT_EQ(partial.a, 4.0f);
    EXPECT_EQ(partial.b, 2.5f);
}

TEST_F(FileStreamFiles, FileStreamReadsWritesAndReportsItsEnd)
{
    const std::string file = path("data.bin");
    FileStream stream;
    EXPECT_FALSE(stream.getOpen());
    stream.open(file, "w+b");
    EXPECT_TRUE(stream.getOpen());
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_TRUE(stream.getEndOfStream());
    ZylEngine::WriteStream(stream, 42);
    ZylEngine::WriteStream(stream, std::string("text"));
    stream.writeLine("line");
    // The int takes 4 bytes, "text" with its count 8, and "line" with carriage return and line
    // feed 6.
    EXPECT_EQ(stream.getSize(), 4 + 8 + 6);
    stream.seek(0);
    int i = 0;
    std::string s;
    EXPECT_EQ(ZylEngine::ReadStream(stream, i), 42);
    EXPECT_EQ(ZylEngine::ReadStream(stream, s), "text");
    EXPECT_FALSE(stream.getEndOfStream());
    EXPECT_EQ(stream.readLine(), "line");
    // The end shows after the last byte, before any read hits it.
    EXPECT_TRUE(stream.getEndOfStream());
    EXPECT_THROW(ZylEngine::ReadStream(stream, i), Exception);
    stream.close();
    EXPECT_FALSE(stream.getOpen());

    stream.open(file, "rb");
    // An open file stream refuses to be copied; a closed one has no file to share, so its copy is
    // allowed and is closed too.
    EXPECT_THROW(FileStream copy(stream), Exception);
    FileStream closed;
    FileStream copyOfClosed(closed);
    EXPECT_FALSE(copyOfClosed.getOpen());
}

TEST_F(FileStreamFiles, OpenFailuresNameThePath)
{
    // The folder in the path does not exist either, so opening for writing fails as well instead
    // of creating the file.
    const std::string missing = path("missing/none.txt");
    FileStream stream;
    EXPECT_EQ(messageOf([&] { stream.open(missing, "rb"); }), "Unable to open file '" + missing + "'");
    EXPECT_FALSE(stream.getOpen());
    std::string text;
    Buffer buffer;
    EXPECT_EQ(messageOf([&] { FileStream::readFileIntoString(missing, text); }),
              "Unable to open file '" + missing + "'");
    EXPECT_EQ(messageOf([&] { FileStream::readFileIntoBuffer(missing, buffer); }),
              "Unable to open file '" + missing + "'");
    EXPECT_EQ(messageOf([&] { FileStream::writeStringToFile(missing, "x"); }),
              "Unable to open file '" + missing + "'");
}

TEST_F(FileStreamFiles, AFolderIsNotAFileForAnyWholeFileReader)
{
    // A folder opens for reading like a file and reports a size near 2^63, which the readers
    // tried to allocate; every one of them reports it like a missing file instead.
    const std::string folder = path("folder");
    std::filesystem::create_directories(folder);
    const std::string expected = "Unable to open file '" + folder + "'";
    FileStream stream;
    EXPECT_EQ(messageOf([&] { stream.open(folder, "rb"); }), expected);
    EXPECT_FALSE(stream.getOpen());
    std::string text;
    Buffer buffer;
    EXPECT_EQ(messageOf([&] { FileStream::readFileIntoString(folder, text); }), expected);
    EXPECT_EQ(messageOf([&] { FileStream::readFileIntoBuffer(folder, buffer); }), expected);
    EXPECT_EQ(messageOf([&] { ZylEngine::Tools::StringReadFromFile(folder, text); }), expected);
    ZylEngine::Tools::RefPointer<ZylEngine::IO::XMLParser> parser(new ZylEngine::IO::XMLParser());
    EXPECT_EQ(messageOf([&] { parser->loadFile(folder); }), expected);
}

TEST(Stream, ContentsOfAStreamClaimingMoreThanMemoryHoldsAreRefused)
{
    // Claims the largest long as its size with no bytes behind it. getContents() must turn that
    // down before it allocates or touches the target.
    struct Boundless : MemoryStream {
        long getSize() const override { return std::numeric_limits<long>::max(); }
    } stream;
    std::string text = "kept";
    EXPECT_NE(messageOf([&] { stream.getContents(text); }).find("too large"), std::string::npos);
    EXPECT_EQ(text, "kept");
}

TEST_F(FileStreamFiles, WholeFileHelpersRoundTrip)
{
    const std::string file = path("whole.bin");
    const std::string bytes("head\0tail", 9);
    // Written first and longer, so the size of 9 below proves that the second write cuts the old
    // content off.
    FileStream::writeStringToFile(file, "something longer that gets replaced");
    FileStream::writeStringToFile(file, bytes);
    EXPECT_EQ(std::filesystem::file_size(file), 9u);

    std::string text;
    // The string reader stops at the zero byte and gives "head", while the buffer reader below
    // keeps all nine bytes.
    FileStream::readFileIntoString(file, text);
    EXPECT_EQ(text, "head");

    Buffer buffer;
    FileStream::readFileIntoBuffer(file, buffer);
    ASSERT_EQ(buffer.getSize(), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.get()), 9), bytes);

    const std::string copy = path("copy.bin");
    FileStream::writeBufferToFile(copy, buffer);
    // Starts with three bytes of its own, to show that reading a file replaces a buffer's size and
    // does not add to it.
    Buffer again(3);
    FileStream::readFileIntoBuffer(copy, again);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.get()), again.getSize()), bytes);

    FileStream::writeStringToFile(copy, "");
    // An empty file empties a filled buffer down to a null pointer.
    FileStream::readFileIntoBuffer(copy, again);
    EXPECT_EQ(again.getSize(), 0u);
    EXPECT_EQ(again.get(), nullptr);
}

// The new file of a replacement is the writer's own: named for the target, in its folder, ending
// in ".tmp", never the name of another one; it holds the whole text, and one that cannot be made
// names the target and leaves nothing.
TEST_F(FileStreamFiles, EachReplacementWritesANewFileOfItsOwnBesideTheTarget)
{
    const std::string file = path("Amy.character.json");
    const std::string first = FileStream::writeTemporaryFile(file, "one", 3);
    const std::string second = FileStream::writeTemporaryFile(file, "two", 3);
    EXPECT_NE(first, second);
    for (const std::string& temporary : {first, second}) {
        // A match of rfind at position 0 means that the name starts with the target's path and a
        // dot.
        EXPECT_EQ(temporary.rfind(file + ".", 0), 0u) << temporary;
        EXPECT_EQ(temporary.substr(temporary.size() - 4), ".tmp") << temporary;
        // No slash after the target's path means the same folder, hence the same file system,
        // which a rename needs.
        EXPECT_EQ(temporary.find('/', file.size()), std::string::npos) << temporary;
    }
    std::string text;
    FileStream::readFileIntoString(second, text);
    EXPECT_EQ(text, "two");
    EXPECT_EQ(listed().size(), 2u);
    std::filesystem::remove(first);
    std::filesystem::remove(second);

    const std::string missing = path("gone/settings.json");
    EXPECT_EQ(messageOf([&] { FileStream::replaceFileWithString(missing, "x"); }),
              "Unable to write file '" + missing + "': No such file or directory");
    // A folder in the target's place fails the rename, and the new file is removed.
    std::filesystem::create_directories(path("settings.json/inside"));
    EXPECT_EQ(messageOf([&] { FileStream::replaceFileWithString(path("settings.json"), "x"); }),
              "Unable to write file '" + path("settings.json") + "': Is a directory");
    EXPECT_EQ(listed(), std::vector<std::string>{"settings.json"});
}

// Two programs replace one file at once (the program started twice, saving its settings): the
// file always holds one writer's whole text, neither writer fails, and nothing is left beside it.
TEST_F(FileStreamFiles, TwoProcessesReplacingOneFileNeverTearIt)
{
    const std::string file = path("settings.json");
    // Different letters and lengths, 24580 and 40964 bytes, so a cut or mixed file cannot equal
    // either text.
    const std::string texts[2] = {"{ " + std::string(24 * 1024, 'a') + " }", "{ " + std::string(40 * 1024, 'b') + " }"};
    // The file exists before the writers start, so a reader that finds none has seen a gap in a
    // replacement.
    FileStream::replaceFileWithString(file, texts[0]);
    constexpr int Rounds = 1000;
    pid_t writers[2] = {-1, -1};
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        if (writers[w] == 0) {
            // The child reports through its exit status, which keeps only 8 bits: 256 failures
            // would look like 0, hence the cap at 100. It leaves by _exit so that it does not run
            // the rest of the test or the fixture's clean-up, which belong to the parent.
            int failures = 0;
            for (int round = 0; round < Rounds; ++round) {
                try {
                    FileStream::replaceFileWithString(file, texts[w]);
                } catch (const Exception&) {
                    ++failures;
                }
            }
            ::_exit(std::min(failures, 100));
        }
        ASSERT_GT(writers[w], 0) << "fork failed";
    }

    int reads = 0, torn = 0;
    size_t tornSize = 0;
    int status[2] = {0, 0};
    int running = 2;
    // Keeps a stuck writer from hanging the test; writers still running at that time are killed
    // and reported.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
        std::string text;
        try {
            FileStream::readFileIntoString(file, text);
        } catch (const Exception&) {
            text = "<no file>";
        }
        ++reads;
        if (text != texts[0] && text != texts[1]) {
            // Remembers the size of the first torn read for the message and goes on counting the
            // others.
            if (torn++ == 0)
                tornSize = text.size();
        }
        for (int w = 0; w < 2; ++w)
            if (writers[w] > 0 && ::waitpid(writers[w], &status[w], WNOHANG) == writers[w]) {
                // WNOHANG lets the reading go on while the writers work. A writer that was
                // collected is set to -1, so it is neither waited for again nor killed below.
                writers[w] = -1;
                --running;
            }
    }
    for (pid_t& writer : writers)
        if (writer > 0) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
            ADD_FAILURE() << "a writer had not finished " << Rounds << " replacements within 5 minutes";
        }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads; the first torn one held " << tornSize << " bytes";
    for (int w = 0; w < 2; ++w) {
        // A writer ended by a signal has no exit code to compare, so check first that it exited by
        // itself.
        ASSERT_TRUE(WIFEXITED(status[w])) << "writer " << w;
        EXPECT_EQ(WEXITSTATUS(status[w]), 0) << "writer " << w << ": failed replacements (100 means 100 or more)";
    }
    EXPECT_EQ(listed(), std::vector<std::string>{"settings.json"});
}

TEST(FileStream, AWriteThatDoesNotReachTheDiskThrows)
{
    // Each write to this Linux device fails as if the disk were full, which gives the error
    // without filling one.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const std::string noSpace = "Unable to write file '/dev/full': No space left on device";
    EXPECT_EQ(messageOf([] { FileStream::writeStringToFile("/dev/full", "data"); }), noSpace);
    Buffer buffer(4);
    buffer.fill('b');
    EXPECT_EQ(messageOf([&] { FileStream::writeBufferToFile("/dev/full", buffer); }), noSpace);
    // The bytes stay in the C runtime's buffer until the close, which alone sees the error.
    FileStream stream;
    stream.open("/dev/full", "wb");
    EXPECT_EQ(stream.writeData("data", 4), 4);
    EXPECT_EQ(messageOf([&] { stream.close(); }), noSpace);
    // The stream counts as closed even though close() threw.
    EXPECT_FALSE(stream.getOpen());
}

// On a real full or read-only disk every way of writing a file fails with the file's own name
// and the system's reason, and a file being replaced keeps its old bytes.
TEST(FileStream, WritesOnAFullOrReadOnlyDiskFailWithTheFileAndTheReason)
{
    ZylTest::SmallDisk disk(64 * 1024);
    if (disk.needsRoot())
        GTEST_SKIP() << disk.problem();
    ASSERT_TRUE(disk.mounted()) << disk.problem();
    const std::string config = disk.file("settings.json");
    FileStream::replaceFileWithString(config, "{ old : 1 }");
    // With 8192 bytes free, the small settings file is already stored and the 20000 bytes of the
    // new text cannot fit.
    ASSERT_TRUE(disk.leaveFree(8192));
    const std::string big(20000, 'x');
    const auto noSpace = [](const std::string& path) {
        return "Unable to write file '" + path + "': No space left on device";
    };

    EXPECT_EQ(messageOf([&] { FileStream::replaceFileWithString(config, big); }), noSpace(config));
    std::string text;
    // The failed replacement must not have touched the target, so the old text is read back whole.
    FileStream::readFileIntoString(config, text);
    EXPECT_EQ(text, "{ old : 1 }");
    for (const auto& entry : std::filesystem::directory_iterator(disk.file("")))
        EXPECT_TRUE(entry.path().filename() == "settings.json" || entry.path().filename() == "filler")
            << entry.path() << ": nothing is left beside the file";

    const std::string plain = disk.file("plain.bin");
    EXPECT_EQ(messageOf([&] { FileStream::writeStringToFile(plain, big); }), noSpace(plain));
    // Gives back the room that the failed write may have taken, so that the next case meets the
    // same disk.
    std::filesystem::remove(plain);
    FileStream stream;
    stream.open(plain, "wb");
    // The return value is not checked, since the C runtime may hold back bytes and find the error
    // only when close() flushes them.
    stream.writeData(big.data(), static_cast<long>(big.size()));
    EXPECT_EQ(messageOf([&] { stream.close(); }), noSpace(plain));
    std::filesystem::remove(plain);

    ASSERT_TRUE(disk.makeReadOnly());
    const std::string readOnly = "Unable to write file '" + config + "': Read-only file system";
    EXPECT_EQ(messageOf([&] { FileStream::replaceFileWithString(config, "{ new : 2 }"); }), readOnly);
    FileStream::readFileIntoString(config, text);
    EXPECT_EQ(text, "{ old : 1 }");
}

namespace {

// A section is its name as a counted string, the body's size as an int, then the bare body. "mesh"
// with "MESH" takes 4 + 4 + 4 + 4 = 16 bytes.
void writeSection(MemoryStream& stream, const std::string& name, const std::string& body)
{
    ZylEngine::WriteStream(stream, name);
    ZylEngine::WriteStream(stream, static_cast<int>(body.size()));
    stream.writeData(body.data(), static_cast<long>(body.size()));
}

} // namespace

TEST(SectionStreamReader, WalksAndFindsSectionsWithoutRewinding)
{
    MemoryStream stream;
    writeSection(stream, "mesh", "MESH");
    writeSection(stream, "Bones", "");
    writeSection(stream, "bones", "BB");
    writeSection(stream, "tail", "T");
    stream.seek(0);

    SectionStreamReader reader;
    reader.open(stream);
    std::string name;
    MemoryStream out;
    ASSERT_TRUE(reader.seekNext(name, out));
    EXPECT_EQ(name, "mesh");
    EXPECT_EQ(bytesOf(out), "MESH");
    EXPECT_EQ(out.getPosition(), 0);

    // Case counts: "Bones" is skipped.
    ASSERT_TRUE(reader.seek("bones", out));
    EXPECT_EQ(bytesOf(out), "BB");
    // "mesh" lies behind the current position, and the search only goes forward. It runs to the
    // end of the stream, fails, and leaves the last body found in the output.
    EXPECT_FALSE(reader.seek("mesh", out));
    EXPECT_TRUE(stream.getEndOfStream());
    EXPECT_EQ(bytesOf(out), "BB");

    name = "unchanged";
    EXPECT_FALSE(reader.seekNext(name, out));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(bytesOf(out), "BB");
}

TEST(SectionStreamReader, ASectionLongerThanTheStreamThrows)
{
    MemoryStream stream;
    ZylEngine::WriteStream(stream, std::string("big"));
    // The section claims 2147483647 bytes and three follow. Both ways of reading must throw and
    // leave the output as it was.
    ZylEngine::WriteStream(stream, 0x7FFFFFFF);
    stream.writeData("abc", 3);
    for (bool byName : {false, true}) {
        stream.seek(0);
        SectionStreamReader reader;
        reader.open(stream);
        std::string name;
        MemoryStream out = streamOf("old");
        EXPECT_THROW(byName ? reader.seek("big", out) : reader.seekNext(name, out), Exception);
        EXPECT_EQ(bytesOf(out), "old");
    }
}

TEST(Buffer, ResizesCutsAndCopiesItsBytes)
{
    Buffer buffer;
    EXPECT_EQ(buffer.get(), nullptr);
    buffer.append("abcdef", 6);
    // Allocating less than the size cuts the content, 6 bytes to 4, while grow() adds to it, 4 + 2
    // = 6. The copy then fills the two new bytes at offset 4.
    buffer.allocate(4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), buffer.getSize()), "abcd");
    buffer.grow(2);
    buffer.copy("XY", 2, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), buffer.getSize()), "abcdXY");

    Buffer copy(buffer);
    EXPECT_NE(copy.get(), buffer.get());
    copy.fill('z');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), 6), "abcdXY");

    struct Case {
        unsigned int count;
        std::string rest;
    };
    // cut() removes bytes from the front. Cutting all 6 or more than there are, 9, gives the same
    // empty buffer with a null pointer.
    for (const Case& c : {Case{0, "abcdXY"}, Case{2, "cdXY"}, Case{5, "Y"}, Case{6, ""}, Case{9, ""}}) {
        Buffer cut(buffer);
        cut.cut(c.count);
        EXPECT_EQ(cut.getSize(), c.rest.size()) << c.count;
        if (c.rest.empty())
            EXPECT_EQ(cut.get(), nullptr);
        else
            EXPECT_EQ(std::string(reinterpret_cast<char*>(cut.get()), cut.getSize()), c.rest);
    }

    copy = buffer;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.get()), copy.getSize()), "abcdXY");
    // Clearing frees the content and sets the size to 0, the state a new buffer starts in.
    copy.clear();
    EXPECT_EQ(copy.getSize(), 0u);
    EXPECT_EQ(copy.get(), nullptr);
}
