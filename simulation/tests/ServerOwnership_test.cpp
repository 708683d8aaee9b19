// Ownership by login: files in the save folder, authorization, sessions, new characters listed
// only once their own file exists, saves retried until written with a growing pause, and an
// unchanged record never written again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Serkala/SimulationOwnershipService.h"
#include "serversupport/ServerTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using namespace Serkala;
using ServerTest::Environment;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

// env is declared before ownership, so it is constructed first and destroyed last: the service's
// pointer goes away while the log, outbox and folder it is tested against still exist. Each test
// gets its own pair.
struct OwnershipFixture : ::testing::Test {
    Environment env;
    RefPointer<SimulationOwnershipService> ownership{new SimulationOwnershipService()};

    // The stream is a temporary, so the text is flushed and the file closed when the statement
    // ends. A load on the next line reads the whole record.
    void write(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(env.dir / "ownership");
        std::ofstream(env.dir / "ownership" / name) << text;
    }
    /// The saved file of a character, as its thread writes it.
    void character(const std::string& id)
    {
        std::filesystem::create_directories(env.dir / "simulationobjectinstances");
        std::ofstream(env.dir / "simulationobjectinstances" / (id + ".sceneobjectinstance.json")) << "{}";
    }
    // Reads the list back from disk, not from the service, so a test can tell what is owned in
    // memory from what has been saved. The order is that of the file.
    std::vector<std::string> listed(const std::string& file)
    {
        std::vector<std::string> ids;
        // The map has a name because the loop walks a list taken from it. As a temporary inside
        // the range expression it would, before C++23, be destroyed before the first pass.
        const ValueMap values = readFile(file);
        for (const auto& value : values.at("characters").getList())
            ids.push_back(value.getAsString());
        return ids;
    }
    // Records and character files are looked up under the source directory, so it is set before
    // loading. Files that a test wants seen at load must be written before this call.
    void load()
    {
        ownership->setSourceDirectory(env.dir.string());
        ownership->loadOwnershipInformation();
    }
    ValueMap readFile(const std::string& name)
    {
        std::string text;
        ZylEngine::IO::FileStream::readFileIntoString((env.dir / "ownership" / name).string(), text);
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text, values);
        return values;
    }
};

} // namespace

TEST_F(OwnershipFixture, LoadsRecordsAndAnswersForAuthorizedSessions)
{
    // c2 is listed by alice and by bob. Which of them wins is left open: the check below only asks
    // that it has some owner.
    write("alice.ownership.json", R"({"characters": ["c1", "c2"], "properties": ["house"]})");
    write("bob.ownership.json", R"({"characters": ["c2"], "creatures": [], "properties": [], "vehicals": ["cart"]})");
    // Two records that fail in different ways, one as JSON and one by the type of its value. Each
    // costs one log line, hence the count of 2 below, and the other records still load.
    write("broken.ownership.json", "{ nope");
    write("carol.ownership.json", R"({"characters": "not a list"})");
    write("notes.txt", R"({"characters": ["c9"]})");
    character("c1");
    character("c2");
    load();
    EXPECT_EQ(env.log->count("Exception in SimulationOwnershipService::loadOwnershipInformation.  Message: "), 2);
    EXPECT_EQ(ownership->getInstanceOwner("c1"), "alice");
    EXPECT_FALSE(ownership->getInstanceOwner("c2").empty());
    EXPECT_EQ(ownership->getInstanceOwner("cart"), "bob");
    EXPECT_EQ(ownership->getInstanceOwner("c9"), "") << "only ownership files are read";

    env.authorize("alice", "s1");
    auto sent = env.outbox->take("ClientSimulation.OwnershipInformation");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].session, "s1");
    EXPECT_EQ(sent[0].values.at("characters").getList().size(), 2u);
    EXPECT_TRUE(sent[0].values.at("creatures").getList().empty()) << "a missing key reads as an empty list";
    EXPECT_TRUE(ownership->isInstanceOwnedByConnection("c1", "s1"));
    EXPECT_FALSE(ownership->isInstanceOwnedByConnection("c1", "s2"));
    // An id that no record lists belongs to nobody, so even an authorized session gets false.
    EXPECT_FALSE(ownership->isInstanceOwnedByConnection("unknown", "s1"));

    // Authorized again: the old session loses the login's rights.
    env.authorize("alice", "s3");
    EXPECT_FALSE(ownership->isInstanceOwnedByConnection("c1", "s1"));
    EXPECT_TRUE(ownership->isInstanceOwnedByConnection("c1", "s3"));
    EXPECT_EQ(ownership->getLoginSessionID("alice"), "s3");

    // A closed connection is forgotten.
    env.messages->broadcastMessage("ClientConnectionPoolService.OnClientDisconnected",
                                   ValueMap{{"_SESSIONID_", ZylEngine::Tools::Variant("s3")}});
    EXPECT_FALSE(ownership->isInstanceOwnedByConnection("c1", "s3"));
    // An empty string stands for a login without a session.
    EXPECT_EQ(ownership->getLoginSessionID("alice"), "");

    // Clears what alice's authorizations sent, so that the check for an empty outbox speaks of
    // dave alone.
    env.outbox->clear();
    env.authorize("dave", "s4");
    EXPECT_TRUE(env.outbox->all().empty());
    EXPECT_EQ(env.log->count("No ownership information for login.  LoginID: dave"), 1);
}

TEST_F(OwnershipFixture, ANewCharacterIsOwnedAndWrittenAtOnce)
{
    load();
    // The character's file has to exist before the add. Otherwise the character would be owned but
    // left out of the saved list, and the size check on the file would fail.
    character("g1");
    EXPECT_TRUE(ownership->addOwnedCharacter("new", "g1"));
    EXPECT_EQ(ownership->getInstanceOwner("g1"), "new") << "a login without a record gets one";
    ValueMap file = readFile("new.ownership.json");
    ASSERT_EQ(file.at("characters").getList().size(), 1u);
    EXPECT_EQ(file.at("characters").getList()[0].getAsString(), "g1");
    for (const char* key : {"creatures", "properties", "vehicals"})
        EXPECT_TRUE(file.at(key).getList().empty()) << key;
    // An empty login is refused as a whole: the call returns false, the character gets no owner,
    // and no file appears under the bare suffix that an empty name would produce.
    EXPECT_FALSE(ownership->addOwnedCharacter("", "g2"));
    EXPECT_EQ(ownership->getInstanceOwner("g2"), "");
    EXPECT_FALSE(std::filesystem::exists(env.dir / "ownership" / ".ownership.json"));
}

TEST_F(OwnershipFixture, LoginNamesSurviveTheRoundTripThroughFileNames)
{
    // Letters, digits, underscore and hyphen stay as they are, and other bytes become a percent
    // sign and two uppercase hex digits. The dot in "a.b" gives "a%2Eb", and "é", two bytes in
    // UTF-8, gives "%C3%A9". With dots and slashes escaped, "../../x" is one plain file name and
    // not a path.
    struct Case {
        std::string login, file;
    } cases[] = {{"a.b", "a%2Eb.ownership.json"},
                 {"../../x", "%2E%2E%2F%2E%2E%2Fx.ownership.json"},
                 {"Bob_1-2", "Bob_1-2.ownership.json"},
                 {"é", "%C3%A9.ownership.json"}};
    load();
    for (const Case& c : cases) {
        EXPECT_EQ(SimulationOwnershipService::getOwnershipFileName(c.login), c.file);
        EXPECT_EQ(SimulationOwnershipService::getLoginFromFileName(c.file), c.login);
        // c refers to the array element itself, so the pointer difference is its index and the ids
        // run from of-0 to of-3. The loop after the reload builds the same ids again.
        const std::string id = "of-" + std::to_string(&c - cases);
        character(id);
        ownership->addOwnedCharacter(c.login, id);
    }
    // A name that cannot be decoded gives an empty login: here an escape with only one hex digit,
    // then a name with nothing before the suffix.
    EXPECT_EQ(SimulationOwnershipService::getLoginFromFileName("x%2.ownership.json"), "");
    EXPECT_EQ(SimulationOwnershipService::getLoginFromFileName(".ownership.json"), "");

    // A second service knows only what is on disk, so the owners it reports must have come back
    // through the file names.
    RefPointer<SimulationOwnershipService> again(new SimulationOwnershipService());
    again->setSourceDirectory(env.dir.string());
    again->loadOwnershipInformation();
    for (const Case& c : cases)
        EXPECT_EQ(again->getInstanceOwner("of-" + std::to_string(&c - cases)), c.login);
    int files = 0;
    // The iterator does not descend into subfolders, so this counts entries directly in the
    // folder. A login that led its file elsewhere would leave fewer than four.
    for (const auto& entry : std::filesystem::directory_iterator(env.dir / "ownership"))
        files += entry.path().parent_path() == env.dir / "ownership" ? 1 : 0;
    EXPECT_EQ(files, 4) << "every file stays inside the ownership folder";
}

TEST_F(OwnershipFixture, ACharacterIsListedOnlyOnceItsFileExistsAndAFailedSaveIsRetried)
{
    write("alice.ownership.json", R"({"characters": ["c1"]})");
    character("c1");
    load();
    // Added before its file is written: owned at once, listed on disk only with its file.
    ownership->addOwnedCharacter("alice", "late");
    EXPECT_EQ(ownership->getInstanceOwner("late"), "alice");
    // Memory and disk differ at this point: the count of 2 includes late, while the file still
    // lists c1 alone. The record stays due until the two agree.
    EXPECT_EQ(ownership->getCharacterCount("alice"), 2);
    EXPECT_EQ(listed("alice.ownership.json"), std::vector<std::string>{"c1"});
    EXPECT_TRUE(ownership->isOwnershipSaveDue("alice"));
    character("late");
    // One call right after the file appears has to be enough. Only after a failed save, further
    // down, does the test wait in a loop.
    ownership->saveDueOwnershipFiles();
    EXPECT_EQ(listed("alice.ownership.json"), (std::vector<std::string>{"c1", "late"}));
    EXPECT_FALSE(ownership->isOwnershipSaveDue("alice"));

    // The folder's place taken by a file: every save fails, logged once, until it is freed.
    std::filesystem::rename(env.dir / "ownership", env.dir / "kept");
    // With a plain file at this path, nothing can be opened or created beneath it. The real folder
    // waits under another name with alice's record intact.
    std::ofstream(env.dir / "ownership") << "not a folder";
    const std::string failed = "Exception in SimulationOwnershipService::saveOwnershipFile.  Message: ";
    // bob1 needs its file here. Without it the character would be left out, the record would be
    // unchanged, and there would be no write to fail.
    character("bob1");
    ownership->addOwnedCharacter("alice", "bob1");
    EXPECT_EQ(env.log->count(failed), 1);
    for (int i = 0; i < 3; ++i)
        ownership->saveOwnershipFile("alice");
    EXPECT_EQ(env.log->count(failed), 1) << "retried without a line for each try";
    EXPECT_TRUE(ownership->isOwnershipSaveDue("alice"));
    // The plain file goes first, because a folder cannot be renamed over a file.
    std::filesystem::remove(env.dir / "ownership");
    std::filesystem::rename(env.dir / "kept", env.dir / "ownership");
    // After a failure the service pauses before it tries again, so a single call may do nothing.
    // The deadline turns a save that never comes into a failed check instead of a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ownership->isOwnershipSaveDue("alice") && std::chrono::steady_clock::now() < until) {
        ownership->saveDueOwnershipFiles();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(listed("alice.ownership.json"), (std::vector<std::string>{"c1", "late", "bob1"}));

    // Failing again after that success is a new episode, logged again.
    std::filesystem::rename(env.dir / "ownership", env.dir / "kept");
    std::ofstream(env.dir / "ownership") << "not a folder";
    character("bob2");
    ownership->addOwnedCharacter("alice", "bob2");
    // The count is for the whole test: one line from the first episode and one from this one.
    EXPECT_EQ(env.log->count(failed), 2);
}

TEST_F(OwnershipFixture, AnOwnedCharacterWithoutAFileIsDroppedAtLoad)
{
    // gone and ../x have no file and are dropped. house has none either but stays, since it is
    // listed as a property and only characters are checked against files.
    write("alice.ownership.json", R"({"characters": ["c1", "gone", "../x"], "properties": ["house"]})");
    character("c1");
    load();
    EXPECT_EQ(ownership->getCharacterCount("alice"), 1);
    EXPECT_EQ(ownership->getInstanceOwner("gone"), "");
    EXPECT_EQ(ownership->getInstanceOwner("house"), "alice");
    EXPECT_EQ(env.log->count("Owned character without a file dropped.  LoginID: alice, InstanceID: gone"), 1);
    // The shorter text matches the line for any id, so the 2 covers gone and ../x.
    EXPECT_EQ(env.log->count("Owned character without a file dropped."), 2);
    // Dropping characters at load leaves the record due, so this call rewrites the file without
    // them.
    ownership->saveDueOwnershipFiles();
    EXPECT_EQ(listed("alice.ownership.json"), std::vector<std::string>{"c1"}) << "the record is saved without them";
}

// A character's file that may be there (unreadable, hidden behind a file where its folder
// belongs, a link whose target is away) keeps the character owned; only a file the system says
// is absent drops it. (An unreadable mode takes a user other than root: the loopback test.)
TEST_F(OwnershipFixture, OnlyACharacterWhoseFileIsKnownToBeAbsentIsDropped)
{
    namespace fs = std::filesystem;
    const fs::path instances = env.dir / "simulationobjectinstances";
    const std::vector<std::string> maybeThere{"whole", "folder", "dangling"};
    write("alice.ownership.json", R"({"characters": ["whole", "gone", "folder", "dangling"]})");
    character("whole");
    // Something exists under the character's file name but cannot be read as a file, which does
    // not prove the character absent.
    fs::create_directories(instances / "folder.sceneobjectinstance.json");
    // away.json is never created. Opening the link reports a missing file just as for gone, but
    // the link itself is there, so the character is kept and the log gives a reason of its own.
    fs::create_symlink(env.dir / "away.json", instances / "dangling.sceneobjectinstance.json");
    load();
    ownership->saveAllDueOwnershipFiles();
    EXPECT_EQ(listed("alice.ownership.json"), maybeThere);
    EXPECT_EQ(env.log->count("Owned character without a file dropped.  LoginID: alice, InstanceID: gone"), 1);
    const std::string kept = "Owned character whose file cannot be read kept.  LoginID: alice, InstanceID: ";
    EXPECT_EQ(env.log->count(kept + "folder, File: " + (instances / "folder").string() +
                             ".sceneobjectinstance.json, Reason: Is a directory"), 1);
    EXPECT_EQ(env.log->count(kept + "dangling, File: " + (instances / "dangling").string() +
                             ".sceneobjectinstance.json, Reason: a link to a missing file"), 1);

    // A file where the instance folder belongs: no character's file is known to be absent.
    fs::remove_all(instances);
    std::ofstream(instances) << "not a folder";
    RefPointer<SimulationOwnershipService> hidden(new SimulationOwnershipService());
    hidden->setSourceDirectory(env.dir.string());
    hidden->loadOwnershipInformation();
    hidden->saveAllDueOwnershipFiles();
    // whole, folder and dangling are all kept although none of their files can be reached now. A
    // path through a plain file fails with "Not a directory", which says nothing about the
    // character.
    EXPECT_EQ(hidden->getCharacterCount("alice"), 3);
    EXPECT_EQ(listed("alice.ownership.json"), maybeThere);
    EXPECT_EQ(env.log->count(kept + "whole, File: " + (instances / "whole").string() +
                             ".sceneobjectinstance.json, Reason: Not a directory"), 1);

    // No instance folder at all: every character's file is known to be absent.
    fs::remove(instances);
    // With the folder gone the lookup reports that nothing exists, which does count as absence.
    // The record file itself remains, with an empty list.
    RefPointer<SimulationOwnershipService> empty(new SimulationOwnershipService());
    empty->setSourceDirectory(env.dir.string());
    empty->loadOwnershipInformation();
    empty->saveAllDueOwnershipFiles();
    EXPECT_EQ(listed("alice.ownership.json"), std::vector<std::string>{});

    // An ownership folder that cannot be listed is no empty one: the load stops, nothing is written.
    fs::rename(env.dir / "ownership", env.dir / "kept");
    std::ofstream(env.dir / "ownership") << "not a folder";
    RefPointer<SimulationOwnershipService> blind(new SimulationOwnershipService());
    blind->setSourceDirectory(env.dir.string());
    // A broken record is logged and skipped, but a folder that cannot be listed ends the load with
    // an exception. Taken as empty, it would make every login look as if it had no record.
    try {
        blind->loadOwnershipInformation();
        ADD_FAILURE() << "a folder that cannot be listed was read as an empty one";
    } catch (const ZylEngine::Exception& error) {
        EXPECT_EQ(error.getMessage(), "The folder " + (env.dir / "ownership").string() +
                                          " cannot be listed: Not a directory");
    }
}

TEST_F(OwnershipFixture, ARecordWaitingForACharactersFileIsNotWrittenAgainUnchanged)
{
    write("alice.ownership.json", R"({"characters": ["c1"]})");
    character("c1");
    load();
    ownership->addOwnedCharacter("alice", "late");
    const auto file = env.dir / "ownership" / "alice.ownership.json";
    ASSERT_EQ(listed("alice.ownership.json"), std::vector<std::string>{"c1"});
    // Every save replaces the file with a new one, so a write shows as a new modification time.
    const auto marked = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    // A full day back, so that a rewrite shows even where the file system keeps coarse times.
    std::filesystem::last_write_time(file, marked);
    auto rewritten = [&] { return std::filesystem::last_write_time(file) != marked; };

    // Direct saves follow the same rule as the periodic ones: the record without late equals what
    // is on disk, so nothing is written.
    for (int i = 0; i < 3; ++i)
        ownership->saveOwnershipFile("alice");
    // Frames for longer than ten retry periods, while the character's file is still missing.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400)) {
        ownership->saveDueOwnershipFiles();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more call after the 400 ms are over, so the service is certain to be asked once at the
    // end of the wait.
    ownership->saveDueOwnershipFiles();
    EXPECT_FALSE(rewritten()) << "the unchanged record was written again";
    EXPECT_TRUE(ownership->isOwnershipSaveDue("alice")) << "still waiting for the character's file";

    // The file appears: the record changes and is written once more.
    character("late");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ownership->isOwnershipSaveDue("alice") && std::chrono::steady_clock::now() < until) {
        ownership->saveDueOwnershipFiles();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Also proves that the time mark does reveal a write, without which the earlier check for no
    // rewrite would mean little.
    EXPECT_TRUE(rewritten());
    EXPECT_EQ(listed("alice.ownership.json"), (std::vector<std::string>{"c1", "late"}));
    std::filesystem::last_write_time(file, marked);
    ownership->saveOwnershipFile("alice");
    EXPECT_FALSE(rewritten()) << "nothing changed since";
}

TEST_F(OwnershipFixture, AFailingSaveIsRetriedWithAGrowingPause)
{
    load();
    character("c1");
    character("c2");
    ownership->addOwnedCharacter("alice", "c1");
    // The record's name taken by a folder: each try writes its new file beside it, fails to
    // rename it over the folder and removes it. The watch counts the tries.
    const auto folder = env.dir / "ownership";
    // The saved file must go first, since a folder cannot be created under a name that a file
    // holds. The inner folder keeps the obstacle from being empty.
    std::filesystem::remove(folder / "alice.ownership.json");
    std::filesystem::create_directories(folder / "alice.ownership.json" / "in the way");
    // Nonblocking, so that read fails once the queue is empty and the loop in tries ends. A
    // blocking read would hang there. The watch starts after the setup, so the first good save is
    // not counted.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_CREATE reports names newly made directly in this folder. Removing the temporary file
    // raises no such event, so a try counts once.
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    // Empties the event queue and returns the tries made since the last call.
    auto tries = [&] {
        // The bytes are read as inotify_event structures, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Each try's new file has a name of its own: "alice.ownership.json.<letters>.tmp".
                const std::string name = event->len ? event->name : "";
                // The prefix has 21 characters and ".tmp" has 4, so more than 25 means at least
                // one character between them. "alice.ownership.json.tmp", with 24, would not
                // count.
                count += name.rfind("alice.ownership.json.", 0) == 0 && name.size() > 25 &&
                         name.substr(name.size() - 4) == ".tmp";
                // Events vary in size: len covers the name with its padding, so the next event
                // starts after the header plus len.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return count;
    };

    // Each try happened during the call that made it: between the times taken before and after.
    using Clock = std::chrono::steady_clock;
    struct Try {
        Clock::time_point before, after;
    };
    std::vector<Try> made;
    // Draining the queue right after save returns ties each try to the call that made it. Two
    // tries in one call would be stored as two entries with the same times.
    auto call = [&](auto save) {
        const auto before = Clock::now();
        save();
        const auto after = Clock::now();
        for (int n = tries(); n > 0; --n)
            made.push_back({before, after});
    };
    // The add saves at once, and that is the first failing try. The later ones come from the
    // periodic calls.
    call([&] { ownership->addOwnedCharacter("alice", "c2"); });
    ASSERT_EQ(made.size(), 1u);
    // Five tries need the pauses 100, 200, 400 and 800 ms between them, 1.5 s in all, so 30 s
    // leaves ample room for a slow machine.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (made.size() < 5 && Clock::now() < until) {
        call([&] { ownership->saveDueOwnershipFiles(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(watch);
    // The loop below would check fewer pauses with fewer tries, so the test stops here if one is
    // missing.
    ASSERT_EQ(made.size(), 5u);
    EXPECT_EQ(env.log->count("Exception in SimulationOwnershipService::saveOwnershipFile"), 1);
    // The pause after the k-th failure is 0.1 s doubled k - 1 times.
    auto pause = std::chrono::milliseconds(100);
    // The end of one call minus the start of the earlier one is the longest the gap can have been.
    // A slow machine only widens it, so a failure means the try really came early. For k = 3 the
    // fourth try must come at least 400 ms after the third.
    for (size_t k = 1; k < made.size(); ++k, pause *= 2)
        EXPECT_GE(made[k].after - made[k - 1].before, pause) << "try " << k + 1 << " came too early";

    // Freed, the record is written at a later try.
    std::filesystem::remove_all(folder / "alice.ownership.json");
    // By the doubling rule the pause after the fifth failure is 1.6 s, so the loop keeps asking,
    // under the same deadline as before.
    while (ownership->isOwnershipSaveDue("alice") && Clock::now() < until) {
        ownership->saveDueOwnershipFiles();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(listed("alice.ownership.json"), (std::vector<std::string>{"c1", "c2"}));
}
