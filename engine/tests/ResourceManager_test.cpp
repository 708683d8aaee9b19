/*
 * Exercises the resource manager and its folder sources against real files on disk. The tests
 * write small files into the fixture's media folder or into a second folder beside it, request
 * them by name, and compare contents, listings, exception texts and logged lines. The second
 * folder starts out empty and unknown to the manager, so a test has to register it as a source, or
 * open a source on it directly, before its files can be reached. Destruction is observed through
 * the counter gDestroyed, which makes the order of requests, held references and frame or cleanup
 * calls decide the expected numbers.
 */
#include "ResourceFixture.h"

#include <algorithm>

#include "ZylEngine/IO/MemoryStream.h"

using namespace ResourceTesting;

namespace {

// Wraps the raw pointer in a RefPointer, so a caller can pass the result of getResourceStream
// straight in and the reference is dropped on return. The stream must not be null, because it is
// dereferenced without a check.
std::string streamText(Base::Stream* stream)
{
    RefPointer<Base::Stream> held(stream);
    std::string text;
    held->getContents(text);
    return text;
}

class ManagerTest : public ResourceFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the lines below already use core and media.
        ResourceFixture::SetUp();
        // Registers the same C++ type under a second class name, so that one file can be requested
        // as two classes and the registry entries told apart.
        dynamic_cast<Services::ClassFactory*>(core->getService("ClassFactory"))
            ->addClass<TestResource>("OtherResource", "RefCounted,Resource");
        // Text is appended to the path instead of joining with a slash, so the folder becomes a
        // sibling: /tmp/x gives /tmp/x-second. As a child it would turn up in the listings of
        // media.
        second = media.string() + "-second";
        // Clears what an interrupted run may have left, since listings are compared in full. A
        // path that does not exist is no error here.
        fs::remove_all(second);
        fs::create_directories(second);
    }
    void TearDown() override
    {
        ResourceFixture::TearDown();
        fs::remove_all(second);
    }
    void writeSecond(const std::string& name, const std::string& bytes)
    {
        // A name may contain folders, as in b/two.txt, and an ofstream does not create them.
        fs::create_directories((second / name).parent_path());
        std::ofstream(second / name, std::ios::binary) << bytes;
    }

    fs::path second;
};

// shared.txt exists in both folders with different contents, so the text and the source ID both
// reveal which source answered. The source added last wins, while a file found in just one folder
// is still reached.
TEST_F(ManagerTest, LaterSourcesWinAndListingsMerge)
{
    writeMedia("shared.txt", "first");
    writeMedia("a/one.txt", "1");
    writeSecond("shared.txt", "second");
    writeSecond("b/two.txt", "2");
    manager->addSource(new IO::FileResourceManagerSource("Second", second.string()));

    EXPECT_EQ(streamText(manager->getResourceStream("shared.txt")), "second");
    EXPECT_EQ(manager->getResourceSourceID("shared.txt"), "Second");
    EXPECT_EQ(manager->getResourceSourceID("a/one.txt"), "MediaDirectory");
    EXPECT_TRUE(manager->resourceFileExists("b/two.txt"));
    EXPECT_FALSE(manager->resourceFileExists("none.txt"));

    std::vector<std::string> files;
    manager->getFileList(files);
    // Compared without sorting first, so the merged listing has to arrive in order, with
    // shared.txt once although two sources hold it.
    EXPECT_EQ(files, (std::vector<std::string>{"a/one.txt", "b/two.txt", "shared.txt"}));
    files.clear();
    manager->getFileList(files, "", "Second");
    // Sorted here because the test does not rely on the order of a listing limited to one source.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"b/two.txt", "shared.txt"}));
    EXPECT_THROW(manager->getFileList(files, "", "Nope"), Exception);

    // The entry is in the vector before the call. It must survive and move from the front to the
    // end, which shows that the result is added to and then ordered as a whole.
    std::vector<std::string> folders{"zzz"};
    manager->getDirectoryList(folders);
    EXPECT_EQ(folders, (std::vector<std::string>{"a", "b", "zzz"}));

    try {
        // The temporary RefPointer would release a stream that came back against expectation,
        // before FAIL is reached.
        RefPointer<Base::Stream>(manager->getResourceStream("none.txt"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "A resource file for none.txt could not be found.");
    }
    EXPECT_TRUE(log->contains("A resource file for none.txt could not be found.", 2));
    EXPECT_THROW(manager->getSource("Nope"), Exception);
}

// Entries are found by class name and resource ID together: repeating both returns the same
// object, changing the class alone returns another. The raw pointer first holds no reference, so
// it must not be dereferenced after the frame below.
TEST_F(ManagerTest, RegistrySharesAndFreesResources)
{
    writeMedia("a.txt", "a");
    writeMedia("b.txt", "b");
    Base::Resource* first = manager->getFileResource("TestResource", "a.txt");
    EXPECT_EQ(manager->getFileResource("TestResource", "a.txt"), first);
    // Held in a RefPointer so that this entry still has an owner when the frame ends, unlike
    // first.
    RefPointer<Base::Resource> other(manager->getFileResource("OtherResource", "a.txt"));
    EXPECT_NE(other.get(), first);
    EXPECT_TRUE(manager->isResourceLoaded("TestResource", "a.txt"));
    EXPECT_TRUE(log->contains("getResourceLoaded for TestResource:a.txt - Found.", 0));
    // Resources by class: a class never registered is an engine error, not a crash.
    EXPECT_EQ(manager->getResourcesByClassName("TestResource").count("a.txt"), 1u);
    try {
        manager->getResourcesByClassName("NeverRegistered");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Error in ResourceManager::getResourcesByClassName - No resources of class "
                                  "NeverRegistered were ever registered.");
    }

    // Nobody kept the first one: it goes at the end of this frame; the kept one stays.
    frame();
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_FALSE(manager->isResourceLoaded("TestResource", "a.txt"));
    EXPECT_TRUE(manager->isResourceLoaded("OtherResource", "a.txt"));
    // Gives up the last outside reference. The count is read after another frame, when it must
    // have gone from 1 to 2.
    other = nullptr;
    frame();
    EXPECT_EQ(gDestroyed, 2);
}

// Compares a single cleanup pass with a repeated one on two resources where b owns a reference to
// a.
TEST_F(ManagerTest, RepeatedCleanupFollowsChainsOfReferences)
{
    writeMedia("a.txt", "a");
    writeMedia("b.txt", "b");
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        // Both rounds use the same file names, so the counter restarts to make their expected
        // values independent.
        gDestroyed = 0;
        // A comes before B in the walk and is held only by B.
        Base::Resource* a = manager->getFileResource("TestResource", "a.txt");
        auto* b = dynamic_cast<TestResource*>(manager->getFileResource("TestResource", "b.txt"));
        b->held = a;
        // A single pass meets a while b still holds it, then frees b, giving 1. Freeing b releases
        // a, but the walk is already past it; the repeated form goes round again and gets 2.
        manager->cleanup(repeat);
        EXPECT_EQ(gDestroyed, repeat ? 2 : 1);
        // Frees the a that the single pass left registered, so the next round loads new objects
        // instead of finding an old one.
        manager->cleanup(true);
    }
}

// Covers requests that cannot be served. Besides the exception, the registry has to forget the
// name, or a later request could be handed an object that never loaded.
TEST_F(ManagerTest, FailedLoadsAreReportedAndUnregistered)
{
    try {
        // With false as the third argument nothing is loaded on demand, so a name that is not
        // registered fails at once.
        manager->getResource("TestResource", "saved", false);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Error in ResourceManager::getResource - Resource saved (TestResource) is not loaded "
                                  "or does not exist. (AutoLoad: false)");
    }
    // Counting lines proves that the failure was logged without tying the test to the wording.
    const size_t before = log->lines().size();
    EXPECT_THROW(manager->getResource("TestResource", "saved"), Exception);
    EXPECT_GT(log->lines().size(), before);
    EXPECT_FALSE(manager->isResourceLoaded("TestResource", "saved"));

    try {
        manager->getFileResource("TestResource", "missing.txt");
        FAIL();
    } catch (const Exception& e) {
        // The text of the inner exception is embedded after "Message: ". The double spaces before
        // "File:" and "Message:" belong to the expected text.
        const std::string text = "Error in ResourceManager::getFileResource - Exception Encountered loading resource.  "
                                 "File: missing.txt,  Message: A resource file for missing.txt could not be found.";
        EXPECT_EQ(e.getMessage(), text);
        EXPECT_TRUE(log->contains(text, 2));
    }
    EXPECT_FALSE(manager->isResourceLoaded("TestResource", "missing.txt"));
    EXPECT_THROW(manager->getFileResource("NoSuchClass", "a.txt"), Exception);
    // The class is registered, but this test sets no default resource for it, so the call must
    // throw instead of returning null.
    EXPECT_THROW(manager->getDefaultResource("TestResource"), Exception);
    EXPECT_THROW(manager->getResourcesByClassName("NoSuchClass"), Exception);
}

TEST_F(ManagerTest, SavesCopiesAndReports)
{
    writeMedia("orig.txt", "original");
    // The ID turns into a file name on saving: the bar is dropped, so item|variant ends up as
    // itemvariant, and the folders nested/dir, which nothing here creates, have to be made by the
    // save.
    auto* created = dynamic_cast<TestResource*>(manager->createResource("TestResource", "nested/dir/item|variant"));
    created->bytes = "saved bytes";
    manager->saveResource(created, "MediaDirectory");
    EXPECT_EQ(streamText(manager->getResourceStream("nested/dir/itemvariant")), "saved bytes");
    EXPECT_THROW(manager->saveResource(created, "Nope"), Exception);

    // This ID would resolve to a file beside the media folder. Looking on disk afterwards shows
    // that nothing was written there before the save was refused.
    auto* escaping = dynamic_cast<TestResource*>(manager->createResource("TestResource", "../outside.txt"));
    EXPECT_THROW(manager->saveResource(escaping, "MediaDirectory"), Exception);
    EXPECT_FALSE(fs::exists(media.parent_path() / "outside.txt"));

    // A save that fails half-way leaves the file as it was, and nothing beside it.
    writeMedia("keep.txt", "original");
    auto* failing = dynamic_cast<TestResource*>(manager->createResource("TestResource", "keep.txt"));
    // These bytes make the save throw; the same object saves normally once they are replaced
    // further down.
    failing->bytes = "fail-save";
    EXPECT_THROW(manager->saveResource(failing, "MediaDirectory"), Exception);
    EXPECT_EQ(streamText(manager->getResourceStream("keep.txt")), "original");
    // rfind with position 0 is a prefix test. A leftover such as keep.txt.tmp matches at 0 and
    // fails the check, while keep.txt itself lacks the final dot and yields npos.
    for (const auto& item : fs::directory_iterator(media))
        EXPECT_EQ(item.path().filename().string().rfind("keep.txt.", 0), std::string::npos) << item.path();

    // Another saver's temporary beside the file is none of this save's business.
    fs::create_directories(media / "keep.txt.tmp");
    failing->bytes = "kept bytes";
    manager->saveResource(failing, "MediaDirectory");
    EXPECT_EQ(streamText(manager->getResourceStream("keep.txt")), "kept bytes");

    // The clone is registered as "copy", has the bytes of orig.txt and counts as loaded, although
    // no file of that name exists.
    auto* copy = dynamic_cast<TestResource*>(manager->cloneResource("TestResource", "orig.txt", "copy"));
    EXPECT_EQ(copy->bytes, "original");
    EXPECT_TRUE(copy->isLoaded());

    // This reference outlives the shutdown call, whereas copy is a plain pointer. That is why
    // orig.txt is reported as still referenced and copy is not.
    RefPointer<Base::Resource> kept(manager->getFileResource("TestResource", "orig.txt"));
    manager->shutdown(*core);
    EXPECT_TRUE(log->contains("Resource orig.txt (TestResource) is still being referenced.", 2));
    EXPECT_FALSE(log->contains("Resource copy (TestResource) is still being referenced.", 2));
}

// Drives a folder source directly, without the manager, through its index, metadata, listings and
// path checks.
TEST_F(ManagerTest, FolderSourceReadsIndexMetaDataAndStaysInside)
{
    // Mixes CR LF with LF and includes a blank line. The expected map holds the lines that leave
    // two parts once they are cut at colons and empty parts are skipped: double::colon qualifies,
    // three:pie:ces has three parts, nocolon and :lonely have one. The space in front of "value"
    // is kept.
    writeMedia("index.txt", "key:value\r\n\r\nthree:pie:ces\nnocolon\n:lonely\ndouble::colon\nspaced: value\n");
    writeMedia("metadata.json.txt", "{\r\n   \"name\" : \"media\"\r\n}\r\n");
    writeMedia("top.txt", "t");
    writeMedia("_under.txt", "u");
    writeMedia("_hidden/file.txt", "h");
    writeMedia(".svn/entries", "s");
    writeMedia("sub/deeper/leaf.txt", "l");
    fs::create_directories(media.parent_path());
    // Placed beside the media folder so that the escaping path below leads to a file that really
    // exists; a null stream then means refusal and not merely a missing file.
    std::ofstream(media.parent_path() / (media.filename().string() + "-secret.txt")) << "secret";

    RefPointer<IO::FileResourceManagerSource> source(new IO::FileResourceManagerSource("Media", media.string()));
    source->loadIndex();
    source->loadMetaData();
    EXPECT_EQ(source->getIndex(), (std::map<std::string, std::string>{
                                      {"key", "value"}, {"double", "colon"}, {"spaced", " value"}}));
    Tools::Variant name;
    ASSERT_TRUE(source->getMetaDataValue("name", name));
    EXPECT_EQ(name.getAsString(), "media");

    std::vector<std::string> files;
    // With false, the folders _hidden and .svn are left out together with their contents. The file
    // _under.txt stays, so the rule looks at folder names, not at file names.
    source->getFileList(files, "", false);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"_under.txt", "index.txt", "metadata.json.txt", "sub/deeper/leaf.txt",
                                               "top.txt"}));
    files.clear();
    source->getFileList(files, "", true);
    EXPECT_NE(std::find(files.begin(), files.end(), "_hidden/file.txt"), files.end());
    std::vector<std::string> folders;
    source->getDirectoryList(folders, "", false);
    EXPECT_EQ(folders, (std::vector<std::string>{"sub", "sub/deeper"}));

    const std::string escape = "../" + media.filename().string() + "-secret.txt";
    EXPECT_EQ(source->getResourceStream(escape), nullptr);
    EXPECT_FALSE(source->resourceFileExists(escape));
    // An absolute path is turned down even though it names a file inside the folder.
    EXPECT_FALSE(source->resourceFileExists((media / "top.txt").string()));
    // Going up is allowed as long as the path ends inside: this one resolves to top.txt.
    EXPECT_TRUE(source->resourceFileExists("sub/../top.txt"));
    EXPECT_FALSE(source->resourceFileExists("sub"));
    // Listings are confined the same way: a folder outside lists nothing.
    for (const std::string& outside : {std::string(".."), std::string("sub/../.."), media.parent_path().string()}) {
        files.clear();
        folders.clear();
        source->getFileList(files, outside, true);
        source->getDirectoryList(folders, outside, true);
        // The message is built just when the check fails, so front() is called on a list that has
        // an element.
        EXPECT_TRUE(files.empty()) << outside << ": " << files.front();
        EXPECT_TRUE(folders.empty()) << outside;
    }
    files.clear();
    source->getFileList(files, "sub/../sub", false);
    // The returned names are in resolved form, with sub/../sub reduced to sub.
    EXPECT_EQ(files, (std::vector<std::string>{"sub/deeper/leaf.txt"}));
    // The file lies outside media, so removing the media folder would not take it along.
    fs::remove(media.parent_path() / (media.filename().string() + "-secret.txt"));

    // A link back up the tree is not followed forever; every file is listed once.
    fs::create_directory_symlink("..", media / "sub" / "up");
    files.clear();
    source->getFileList(files, "", false);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"_under.txt", "index.txt", "metadata.json.txt", "sub/deeper/leaf.txt",
                                               "top.txt"}));
    folders.clear();
    source->getDirectoryList(folders, "", false);
    // The link itself must not be listed as a folder either.
    EXPECT_EQ(folders, (std::vector<std::string>{"sub", "sub/deeper"}));
    fs::remove(media / "sub" / "up");

    writeMedia("metadata.json.txt", "{ broken");
    RefPointer<IO::FileResourceManagerSource> broken(new IO::FileResourceManagerSource("Broken", media.string()));
    // The parse error goes to the log and the call returns normally; an exception here would fail
    // the test.
    broken->loadMetaData();
    EXPECT_TRUE(log->contains("Failure parsing metadata file.  SourceID: Broken", 2));
}

} // namespace

namespace {

// The sizes 0, 1 and 300000 cover the empty file, the smallest one and one longer than a usual
// read buffer.
TEST_F(ManagerTest, FolderSourceReadsWholeFilesAndNoFolders)
{
    std::string binary(300000, '\0');
    // Fills the string with a varying pattern that begins 0, 16, 32, 49. Because the very first
    // byte is zero, code that treats the data as a C string would lose it all.
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 131) >> 3);
    writeSecond("empty.bin", "");
    writeSecond("one.bin", "x");
    writeSecond("deep/big.bin", binary);
    RefPointer<IO::FileResourceManagerSource> folder(new IO::FileResourceManagerSource("Folder", second.string()));

    const std::pair<std::string, std::string> files[] = {{"empty.bin", ""}, {"one.bin", "x"}, {"deep/big.bin", binary}};
    for (const auto& [name, bytes] : files) {
        RefPointer<Base::Stream> stream(folder->getResourceStream(name));
        ASSERT_NE(stream.get(), nullptr) << name;
        ASSERT_EQ(stream->getSize(), static_cast<long>(bytes.size())) << name;
        // Starts out as question marks, so a stretch that readData leaves untouched shows up as a
        // difference.
        std::string read(bytes.size(), '?');
        EXPECT_EQ(stream->readData(read.data(), static_cast<long>(read.size())), static_cast<long>(bytes.size()));
        // Compared inside EXPECT_TRUE so that a mismatch prints the name and not 300000 bytes.
        EXPECT_TRUE(read == bytes) << name;
    }
    // A folder is no file, and a missing name is no file either.
    EXPECT_EQ(folder->getResourceStream("deep"), nullptr);
    EXPECT_EQ(folder->getResourceStream("deep/"), nullptr);
    EXPECT_EQ(folder->getResourceStream("missing.bin"), nullptr);
}

} // namespace
