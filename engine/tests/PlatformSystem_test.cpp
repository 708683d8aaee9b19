/*
 * Exercises the platform layer's system services: identifiers, shared libraries, clipboard,
 * message boxes, opening of addresses and folders, the trash, random values, byte order and string
 * sorting. Several of these depend on process-wide state, namely the log handler, the desktop
 * provider, environment variables and the working directory, so the tests replace it and put it
 * back afterwards. Files live in a TempFolder that is deleted with its owner, and LogCapture
 * gathers log lines so that refusals can be counted. The desktop is played by RecordingDesktop and
 * xdg-open by a small script, which record what they were handed.
 */
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/DynamicLibrary.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Platform/PlatformLog.h"
#include "ZylEngine/Platform/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ZylEngine::Platform;

namespace {

std::string readFile(const fs::path& path)
{
    // A missing file gives an empty string instead of an error, so a failed move shows up as a
    // mismatch in the caller's comparison.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A fresh folder under the system temp folder, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zylplatform-XXXXXX").string();
        mPath = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(mPath, ignored);
    }
    const fs::path& path() const { return mPath; }

private:
    fs::path mPath;
};

// Collects what the platform layer logs while alive.
class LogCapture {
public:
    LogCapture()
    {
        // The handler captures nothing, so the lines go to a static list that is shared by all
        // captures and emptied here. They stay readable after the capture ends, until the next one
        // starts. Two captures must not overlap, since the first to end removes the handler.
        sLines.clear();
        setPlatformLogHandler([](PlatformLogLevel level, const std::string& text) {
            sLines.push_back((level == PlatformLogLevel::Error ? "E:" : "W:") + text);
        });
    }
    ~LogCapture() { setPlatformLogHandler(nullptr); }
    static std::string all()
    {
        std::string joined;
        for (auto& line : sLines)
            joined += line + "\n";
        return joined;
    }
    static inline std::vector<std::string> sLines;
};

Guid guidOf(std::initializer_list<unsigned char> firstBytes)
{
    std::string text;
    char digits[3];
    for (unsigned char b : firstBytes) {
        std::snprintf(digits, sizeof(digits), "%02X", b);
        text += digits;
    }
    // Bytes not listed become zero: guidOf({1}) is 01 followed by thirty '0' digits.
    text.resize(32, '0');
    return Guid(text);
}

} // namespace

// --- Guid --------------------------------------------------------------------------------

TEST(Guid, TextForms)
{
    const std::string zeros(32, '0');
    Guid null;
    EXPECT_EQ(null.getString(), zeros);
    EXPECT_FALSE(null.isValid());

    struct Case {
        std::string text;
        std::string expected; // getString() afterwards
    } cases[] = {
        {zeros, zeros},
        {"00112233445566778899AABBCCDDEEFF", "00112233445566778899AABBCCDDEEFF"},
        {"00112233445566778899aabbccddeeff", "00112233445566778899AABBCCDDEEFF"},
        {"0G1z2233445566778899AABBCCDDEEF-", "00102233445566778899AABBCCDDEEF0"}, // others count as 0
        {"0011223344556677889AABBCCDDEEFF", zeros},               // 31 characters
        {"00112233-4455-6677-8899-AABBCCDDEEFF", zeros},          // with dashes
        {"", zeros},
    };
    for (const Case& c : cases) {
        // Starting from all F shows that a rejected text clears the identifier and does not leave
        // the old value.
        Guid guid("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
        guid.setString(c.text);
        EXPECT_EQ(guid.getString(), c.expected) << c.text;
        EXPECT_EQ(guid.isValid(), c.expected != zeros) << c.text;
    }

    Guid upper("00112233445566778899AABBCCDDEEFF"), lower("00112233445566778899aabbccddeeff");
    EXPECT_TRUE(upper == lower);
    EXPECT_EQ(upper.getBytes()[10], 0xAA);
    Guid copy = upper;
    EXPECT_FALSE(copy != upper);
    copy.reset();
    EXPECT_TRUE(copy != upper);
    EXPECT_TRUE(copy == null);
}

TEST(Guid, OrderComparesLittleEndianWords)
{
    // Byte 3 is the most significant byte of the first word.
    EXPECT_TRUE(guidOf({0xFF, 0, 0, 0}) < guidOf({0, 0, 0, 1}));
    // Read low byte first, the words are 0x01000000 and 0x000000FF, so a plain byte-by-byte
    // comparison would give the opposite answer.
    EXPECT_FALSE(guidOf({0, 0, 0, 1}) < guidOf({0xFF, 0, 0, 0}));
    // The first differing word decides; later words only on a tie.
    EXPECT_TRUE(guidOf({0, 0, 0, 0, 0xFF}) < guidOf({1}));
    EXPECT_TRUE(guidOf({1, 0, 0, 0, 1}) < guidOf({1, 0, 0, 0, 2}));
    EXPECT_FALSE(guidOf({1}) < guidOf({1}));
}

TEST(Guid, GeneratedIdentifiersAreValidDistinctAndVersion4)
{
    // Four workers draw 500 identifiers at the same time. The sets drop duplicates, so a repeat
    // within a worker or between two of them would leave fewer than 2000.
    std::vector<std::future<std::set<std::string>>> workers;
    for (int t = 0; t < 4; ++t)
        workers.push_back(std::async(std::launch::async, [] {
            std::set<std::string> ids;
            for (int i = 0; i < 500; ++i)
                ids.insert(Guid::generateString());
            return ids;
        }));
    std::set<std::string> all;
    for (auto& w : workers) {
        auto ids = w.get();
        all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), 2000u);
    for (const std::string& id : all) {
        ASSERT_EQ(id.size(), 32u);
        ASSERT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
        Guid guid(id);
        EXPECT_TRUE(guid.isValid());
        // The version digit is the high half of byte 7, not 6, because that 16-bit field is held
        // low byte first. Byte 8 begins with the variant bits 10, so masking with 0xC0 leaves
        // 0x80.
        EXPECT_EQ(guid.getBytes()[7] >> 4, 4);
        EXPECT_EQ(guid.getBytes()[8] & 0xC0, 0x80);
    }
}

// --- DynamicLibrary ----------------------------------------------------------------------

TEST(DynamicLibrary, LoadsLooksUpAndReportsMissingLibrary)
{
    DynamicLibrary library;
    EXPECT_EQ(library.getProcedure("cos"), nullptr);
    {
        LogCapture log;
        try {
            // A failed open reports twice: by an exception that names the exact path and by a log
            // line. The same object can be opened again afterwards.
            library.open("/nonexistent/libmissing.so");
            FAIL() << "no exception";
        } catch (const ZylEngine::Exception& e) {
            EXPECT_EQ(e.getMessage(), "Unable to load library '/nonexistent/libmissing.so'");
        }
        EXPECT_NE(LogCapture::all().find("libmissing.so"), std::string::npos);
    }

    library.open("libm.so.6");
    auto cosine = reinterpret_cast<double (*)(double)>(library.getProcedure("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library.getProcedure("no_such_symbol_here"), nullptr);
    library.close();
    EXPECT_EQ(library.getProcedure("cos"), nullptr);
}

// --- Clipboard, message box, display -----------------------------------------------------

namespace {
class RecordingDesktop : public DesktopProvider {
public:
    bool getClipboardText(void* window, std::string& text) override
    {
        lastWindow = window;
        if (!hasText)
            return false;
        // The argument is written only when there is something to give, which lets the tests see
        // that the caller's string stays untouched.
        text = clipboard;
        return true;
    }
    void setClipboardText(void* window, const std::string& text) override
    {
        lastWindow = window;
        clipboard = text;
        hasText = true;
    }
    void showMessageBox(const std::string& caption, const std::string& text) override { shown = caption + "|" + text; }
    bool getPrimaryDisplayResolution(int& width, int& height) override
    {
        width = 800;
        height = 600;
        return true;
    }
    bool getDesktopAreaResolution(int&, int&) override { return false; }

    void* lastWindow = nullptr;
    std::string clipboard;
    bool hasText = false;
    std::string shown;
};
} // namespace

TEST(Clipboard, NeedsWindowAndUsesProviderOrInProcessText)
{
    int window = 0;
    std::string text = "unchanged";
    setClipboardHandle(nullptr);
    setClipboardText("ignored");
    getClipboardText(text);
    EXPECT_EQ(text, "unchanged");

    setClipboardHandle(&window);
    getClipboardText(text); // nothing stored yet
    EXPECT_EQ(text, "unchanged");
    // Eleven characters: six of text, a zero byte and four more. Text ends at the zero byte, as a
    // C string would, so just the first six come back.
    setClipboardText(std::string("copied\0tail", 11));
    getClipboardText(text);
    EXPECT_EQ(text, "copied");

    RecordingDesktop desktop;
    setDesktopProvider(&desktop);
    // While a provider is set it alone answers: the in-process text copied earlier is not used as
    // a substitute when the provider has nothing.
    text = "unchanged";
    getClipboardText(text); // provider has nothing
    EXPECT_EQ(text, "unchanged");
    setClipboardText("to the window");
    EXPECT_EQ(desktop.lastWindow, &window);
    desktop.clipboard = std::string("from\0x", 6);
    getClipboardText(text);
    EXPECT_EQ(text, "from");
    // The provider is a local object registered by address, so it has to be taken out before the
    // function returns.
    setDesktopProvider(nullptr);
    setClipboardHandle(nullptr);
}

TEST(MessageBox, WithoutWindowLayerWritesToStderrAndLog)
{
    LogCapture log;
    testing::internal::CaptureStderr();
    showMessageBox("Caption", "Something happened");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: Something happened\n");
    EXPECT_EQ(LogCapture::all(), "W:Caption: Something happened\n");

    RecordingDesktop desktop;
    setDesktopProvider(&desktop);
    showMessageBox("A", "B");
    setDesktopProvider(nullptr);
    EXPECT_EQ(desktop.shown, "A|B");
}

TEST(Display, DefaultsUntilProviderKnows)
{
    EXPECT_EQ(getPrimaryDisplayResolution().x, 1920.0f);
    EXPECT_EQ(getPrimaryDisplayResolution().y, 1080.0f);
    setDefaultDesktopAreaResolution(1280, 720);
    RecordingDesktop desktop;
    setDesktopProvider(&desktop);
    EXPECT_EQ(getPrimaryDisplayResolution().x, 800.0f);
    EXPECT_EQ(getPrimaryDisplayResolution().y, 600.0f);
    EXPECT_EQ(getDesktopAreaResolution().x, 1280.0f); // provider does not know
    EXPECT_EQ(getDesktopAreaResolution().y, 720.0f);
    setDesktopProvider(nullptr);
    setDefaultDesktopAreaResolution(1920, 1080);
}

// --- Opening addresses and folders -------------------------------------------------------

class Opener : public testing::Test {
protected:
    // A stand-in xdg-open first on PATH that records its arguments.
    void SetUp() override
    {
        fs::create_directory(mFolder.path() / "bin");
        mRecord = mFolder.path() / "opened.txt";
        // The script writes the argument count and then each argument, every one followed by a
        // bar: a single argument x gives 1|x|. It writes to a .tmp file and renames it, so
        // waitForRecord cannot pick up a half-written record.
        const fs::path script = mFolder.path() / "bin" / "xdg-open";
        writeFile(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + mRecord.string() + ".tmp\"\nmv \"" +
                              mRecord.string() + ".tmp\" \"" + mRecord.string() + "\"\n");
        fs::permissions(script, fs::perms::owner_all);
        mOldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Being first on PATH, the script is found before a real xdg-open, which keeps the tests
        // from starting a browser.
        setenv("PATH", ((mFolder.path() / "bin").string() + ":" + mOldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", mOldPath.c_str(), 1); }

    std::string waitForRecord()
    {
        // The opener may still be running when the call under test returns, so this polls for up
        // to 500 * 10 ms, 5 seconds. Removing the record lets the next wait see a new one; on a
        // timeout the result is empty.
        for (int i = 0; i < 500 && !fs::exists(mRecord); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string text = readFile(mRecord);
        fs::remove(mRecord);
        return text;
    }

    TempFolder mFolder;
    fs::path mRecord;
    std::string mOldPath;
};

TEST_F(Opener, OpensOnlyWebAddressesWithoutShell)
{
    LogCapture log;
    const char* refused[] = {
        "", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com", "http://", "https:///etc",
        "/usr/bin/xterm", "-e", "http://example.com/a b", "http://example.com/\nx", "httpx://example.com",
    };
    for (const char* url : refused)
        EXPECT_FALSE(OpenURL(url)) << url;
    EXPECT_EQ(LogCapture::sLines.size(), std::size(refused));
    EXPECT_FALSE(fs::exists(mRecord));

    // Shell metacharacters reach the opener as one plain argument.
    const std::string url = "HTTPS://example.com/search?q=a;b&c=$(id)|`x`";
    // The scheme is matched without regard to case, yet the address is passed on unchanged.
    EXPECT_TRUE(OpenURL(url));
    EXPECT_EQ(waitForRecord(), "1|" + url + "|");
}

TEST_F(Opener, OpensOnlyExistingFolders)
{
    LogCapture log;
    writeFile(mFolder.path() / "file.txt", "x");
    EXPECT_FALSE(OpenFileBrowser((mFolder.path() / "missing").string()));
    EXPECT_FALSE(OpenFileBrowser((mFolder.path() / "file.txt").string()));
    EXPECT_FALSE(OpenFileBrowser(""));
    EXPECT_EQ(LogCapture::sLines.size(), 3u);

    fs::create_directory(mFolder.path() / "-odd folder");
    // The name has to be relative to look like an option, hence the change of folder. The old one
    // is restored before the assertion, which could otherwise leave the process in a folder that
    // is about to be deleted.
    const fs::path previous = fs::current_path();
    fs::current_path(mFolder.path());
    const bool opened = OpenFileBrowser("-odd folder");
    fs::current_path(previous);
    ASSERT_TRUE(opened);
    // Handed over as an absolute path, never as something that looks like an option.
    EXPECT_EQ(waitForRecord(), "1|" + fs::canonical(mFolder.path() / "-odd folder").string() + "|");
}

// --- Trash -------------------------------------------------------------------------------

class Trash : public testing::Test {
protected:
    // Points the trash into the temporary folder, so the user's own trash is not touched. Whether
    // the variable existed is kept apart from its value, as an empty value is not the same as
    // none.
    void SetUp() override
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        mHadOld = old != nullptr;
        if (old)
            mOld = old;
        setenv("XDG_DATA_HOME", (mFolder.path() / "data").c_str(), 1);
        mTrash = mFolder.path() / "data" / "Trash";
    }
    void TearDown() override
    {
        if (mHadOld)
            setenv("XDG_DATA_HOME", mOld.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    void expectInfo(const std::string& name, const std::string& escapedPath)
    {
        const std::string info = readFile(mTrash / "info" / (name + ".trashinfo"));
        const std::string head = "[Trash Info]\nPath=" + escapedPath + "\nDeletionDate=";
        ASSERT_EQ(info.substr(0, head.size()), head) << info;
        // YYYY-MM-DDThh:mm:ss and a line end
        const std::string date = info.substr(head.size());
        // In the shape a d stands for one digit and the other characters stand for themselves; the
        // exact time is not checked.
        const std::string shape = "dddd-dd-ddTdd:dd:dd\n";
        ASSERT_EQ(date.size(), shape.size()) << info;
        for (size_t i = 0; i < shape.size(); ++i)
            EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == shape[i]) << info;
    }

    TempFolder mFolder;
    fs::path mTrash;
    bool mHadOld = false;
    std::string mOld;
};

TEST_F(Trash, MovesFileWithInfoAndUniqueNames)
{
    const fs::path work = mFolder.path() / "work dir";
    fs::create_directory(work);
    writeFile(work / "notes.txt", "first");
    ASSERT_TRUE(moveFileToRecycleBin((work / "notes.txt").string()));
    EXPECT_FALSE(fs::exists(work / "notes.txt"));
    EXPECT_EQ(readFile(mTrash / "files" / "notes.txt"), "first");
    // The info file holds the path percent-encoded, so the 8 characters of "work dir" are expected
    // as work%20dir.
    expectInfo("notes.txt", (work / "notes.txt").string().replace(work.string().find("work dir"), 8, "work%20dir"));
    EXPECT_EQ(fs::status(mTrash / "files").permissions() & fs::perms::all, fs::perms::owner_all);

    // Same name again, given relative to the working directory: a new unique name.
    writeFile(work / "notes.txt", "second");
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    const bool moved = moveFileToRecycleBin("./notes.txt");
    fs::current_path(previous);
    ASSERT_TRUE(moved);
    EXPECT_EQ(readFile(mTrash / "files" / "notes.txt"), "first");
    // The counter goes before the extension, beginning with 2, and the first file is left as it
    // was.
    EXPECT_EQ(readFile(mTrash / "files" / "notes.2.txt"), "second");
    expectInfo("notes.2.txt", (work / "notes.txt").string().replace(work.string().find("work dir"), 8, "work%20dir"));
}

TEST_F(Trash, MovesFoldersAndHandlesLongNames)
{
    const fs::path folder = mFolder.path() / "album";
    fs::create_directories(folder / "inner");
    writeFile(folder / "inner" / "a.bin", std::string("\0\1\2", 3));
    // The trailing slash must not end up as an empty name: the folder is stored as album.
    ASSERT_TRUE(moveFileToRecycleBin(folder.string() + "/"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(readFile(mTrash / "files" / "album" / "inner" / "a.bin"), std::string("\0\1\2", 3));
    expectInfo("album", folder.string());

    // Far beyond 260 characters.
    fs::path deep = mFolder.path();
    // Twelve names of 40 letters with a slash each add 492 characters, while no single name gets
    // near the 255-byte limit common to file systems.
    for (int i = 0; i < 12; ++i)
        deep /= std::string(40, char('a' + i));
    fs::create_directories(deep);
    writeFile(deep / "deep.txt", "deep");
    ASSERT_GT(deep.string().size(), 480u);
    ASSERT_TRUE(moveFileToRecycleBin((deep / "deep.txt").string()));
    EXPECT_EQ(readFile(mTrash / "files" / "deep.txt"), "deep");
    expectInfo("deep.txt", (deep / "deep.txt").string());
}

TEST_F(Trash, RefusesWithoutLosingAnything)
{
    LogCapture log;
    EXPECT_FALSE(moveFileToRecycleBin((mFolder.path() / "missing.txt").string()));
    EXPECT_FALSE(moveFileToRecycleBin(""));
    EXPECT_FALSE(moveFileToRecycleBin(mFolder.path().string())); // holds the trash
    EXPECT_FALSE(moveFileToRecycleBin("/"));
    EXPECT_EQ(LogCapture::sLines.size(), 4u);
    EXPECT_TRUE(fs::exists(mFolder.path()));

    // A trash that cannot be created: the file stays where it is.
    writeFile(mFolder.path() / "data", "a file where the data folder should be");
    writeFile(mFolder.path() / "keep.txt", "keep");
    // A plain file named data blocks the creation of data/Trash, so the move has to give up before
    // it touches the source.
    EXPECT_FALSE(moveFileToRecycleBin((mFolder.path() / "keep.txt").string()));
    EXPECT_EQ(readFile(mFolder.path() / "keep.txt"), "keep");
}

TEST_F(Trash, CopiesAcrossFileSystems)
{
    struct stat trashDevice, shmDevice;
    fs::create_directories(mTrash);
    // A rename cannot cross file systems, so this move needs a copy followed by a removal. It can
    // be tested just where /dev/shm is writable and on another device than the trash; elsewhere
    // the test is skipped.
    if (stat(mTrash.c_str(), &trashDevice) != 0 || stat("/dev/shm", &shmDevice) != 0 ||
        trashDevice.st_dev == shmDevice.st_dev || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    const fs::path source = fs::path("/dev/shm") / ("zyltrash-" + std::to_string(getpid()));
    fs::create_directories(source / "sub");
    writeFile(source / "sub" / "x.txt", "across");
    ASSERT_TRUE(moveFileToRecycleBin(source.string()));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(readFile(mTrash / "files" / source.filename() / "sub" / "x.txt"), "across");
}

// --- Random, byte order, sorting ---------------------------------------------------------

TEST(CryptographicRandom, ValuesAndStrings)
{
    std::set<uint64_t> values;
    for (int i = 0; i < 16; ++i) {
        values.insert(getCryptographicRandomInt64());
        values.insert(getCryptographicRandomInt32());
    }
    // 32 draws, half of them 32-bit, must give at least 31 different values: one chance repeat is
    // tolerated.
    EXPECT_GT(values.size(), 30u);

    EXPECT_EQ(getCryptographicRandomString(0, "abc"), "");
    EXPECT_EQ(getCryptographicRandomString(-3, "abc"), "");
    EXPECT_EQ(getCryptographicRandomString(5, ""), "");
    EXPECT_EQ(getCryptographicRandomString(4, "z"), "zzzz");
    const std::string text = getCryptographicRandomString(3000, "abc");
    ASSERT_EQ(text.size(), 3000u);
    EXPECT_EQ(text.find_first_not_of("abc"), std::string::npos);
    for (char c : std::string("abc")) {
        // 3000 characters over three letters average 1000 each with a standard deviation near 26,
        // so the bounds of 800 and 1200 leave no realistic chance failure yet catch a clear bias.
        const auto count = std::count(text.begin(), text.end(), c);
        EXPECT_GT(count, 800) << c;
        EXPECT_LT(count, 1200) << c;
    }
}

TEST(ByteOrder, NetworkOrderIsBigEndian)
{
    const uint32_t net32 = HostToNetwork32(0x01020304u);
    unsigned char bytes[4];
    // Copying the bytes out shows the order in memory, which has to be the same on little- and
    // big-endian hosts.
    std::memcpy(bytes, &net32, 4);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[3], 0x04);
    EXPECT_EQ(NetworkToHost32(net32), 0x01020304u);

    const uint16_t net16 = HostToNetwork16(0xA1B2);
    std::memcpy(bytes, &net16, 2);
    EXPECT_EQ(bytes[0], 0xA1);
    EXPECT_EQ(bytes[1], 0xB2);
    EXPECT_EQ(NetworkToHost16(net16), 0xA1B2);
}

TEST(StringListSort, ByteWiseWithPrefixFirst)
{
    // Bytes compare as unsigned: \xff sorts after a, though as a signed char it would be -1 and
    // come first. Equal strings give false, as std::sort requires of its comparison.
    struct Case {
        const char* a;
        const char* b;
        bool before;
    } cases[] = {
        {"a", "b", true}, {"b", "a", false}, {"a", "ab", true}, {"ab", "a", false},
        {"", "a", true},  {"a", "a", false}, {"B", "a", true},  {"\xff", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringListSort(c.a, c.b), c.before) << c.a << " / " << c.b;
}
