/*
 * Checks how a resource splits its ID, how it loads in the foreground and in the background, and
 * what state it reports afterwards. A background load is requested from the manager and reads its
 * file on another thread, but it is finished on the main thread, so those tests have to keep
 * running frames until the resource reports loaded or failed. The foreground tests call load,
 * load2, reload and import on a resource they created themselves. The last test requests resources
 * from two threads at once to check that their locks do not block each other.
 */
#include "ResourceFixture.h"

#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/ValueMap.h"

using namespace ResourceTesting;

namespace {

// A prefix to which the tests add the cause, such as "bad bytes"; InvalidStream is a complete
// message.
const char* const BackgroundFailure = "ERROR: Failure loading resource in background thread: ";
const char* const InvalidStream = "ERROR: Failure loading resource in background thread.  Stream is not Valid.";

// Empty parts are dropped: "mesh.x||red|" cut at its bars gives mesh.x, an empty part, red and
// another empty part, and two remain. The ID itself is returned unchanged.
TEST(ResourceID, SplitsIntoPartsAtBars)
{
    struct Case {
        const char* id;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"mesh.x", {"mesh.x"}},
        {"mesh.x|red", {"mesh.x", "red"}},
        {"mesh.x||red|", {"mesh.x", "red"}},
        {"|", {}},
        {"", {}},
    };
    // The using declaration makes the inherited method callable from the test, whatever its access
    // in the base class.
    struct Probe : TestResource {
        using Resource::getResourceIDParts;
    };
    for (const Case& c : cases) {
        RefPointer<Probe> resource(new Probe());
        resource->setResourceID(c.id);
        EXPECT_EQ(resource->getResourceID(), c.id);
        EXPECT_EQ(resource->getResourceIDParts(), c.parts) << c.id;
    }
}

TEST_F(ResourceFixture, BackgroundLoadRunsEachStepOnItsThread)
{
    writeMedia("models/hero.mesh", "hero bytes");
    const auto mainThread = std::this_thread::get_id();
    int userData = 0;
    // The file on disk is models/hero.mesh; the part after the bar belongs to the ID but not to
    // the file name.
    RefPointer<TestResource> resource(dynamic_cast<TestResource*>(
        manager->getFileResource("TestResource", "models/hero.mesh|lod1", true, Base::TaskPriorityAverage, &userData)));
    ASSERT_TRUE(resource.isValid());
    // Already set when the request returns, so preparing happens on the calling thread before any
    // work is handed over.
    EXPECT_EQ(resource->prepareThread, mainThread);
    EXPECT_TRUE(resource->isFile());
    // No frame has run yet, and the finish step needs one, so the resource cannot be loaded at
    // this point however fast the worker is.
    EXPECT_FALSE(resource->isLoaded());

    ASSERT_TRUE(runFramesUntil([&] { return resource->isLoaded(); }));
    EXPECT_FALSE(resource->hasFailed());
    EXPECT_EQ(resource->bytes, "hero bytes");
    EXPECT_NE(resource->loadThread, mainThread);
    EXPECT_TRUE(resource->loadedInBackground);
    // The address of the local variable is passed through as it is, so the variable has to live
    // until the load has finished.
    EXPECT_EQ(resource->userData, &userData);
    EXPECT_EQ(resource->finalizeThread, mainThread);
    EXPECT_GE(resource->finalizeFrame, 1);
    EXPECT_TRUE(log->contains("   Loading Resource TestResource:models/hero.mesh|lod1 (background)", 0));
}

TEST_F(ResourceFixture, BackgroundLoadOfAMissingFileFails)
{
    // Unlike a foreground request, this one does not throw for a missing file. The failure arrives
    // later, through hasFailed.
    RefPointer<TestResource> resource(
        dynamic_cast<TestResource*>(manager->getFileResource("TestResource", "missing.mesh", true)));
    ASSERT_TRUE(runFramesUntil([&] { return resource->hasFailed(); }));
    // The finish step ran (it set the failure) but the resource was never finalised.
    EXPECT_EQ(resource->finalizeCount, 0);
    EXPECT_FALSE(resource->isLoaded());
    EXPECT_TRUE(resource->isFile());
    // One missing file leaves two entries: the cause, and a note that there was no valid stream to
    // load from.
    EXPECT_TRUE(log->contains(std::string(BackgroundFailure) + "A resource file for missing.mesh could not be found.", 2));
    EXPECT_TRUE(log->contains(InvalidStream, 2));

    // A later load that succeeds clears the failure.
    writeMedia("missing.mesh", "now here");
    resource->reload(*manager);
    EXPECT_TRUE(resource->isLoaded());
    EXPECT_FALSE(resource->hasFailed());
}

TEST_F(ResourceFixture, DecodingErrorOnAWorkerFails)
{
    // The file exists, so the failure can come from decoding its content and not from looking it
    // up.
    writeMedia("broken.mesh", "bad");
    RefPointer<TestResource> resource(
        dynamic_cast<TestResource*>(manager->getFileResource("TestResource", "broken.mesh", true)));
    ASSERT_TRUE(runFramesUntil([&] { return resource->hasFailed(); }));
    EXPECT_FALSE(resource->isLoaded());
    EXPECT_EQ(resource->finalizeCount, 0);
    EXPECT_TRUE(log->contains(std::string(BackgroundFailure) + "bad bytes", 2));
}

TEST_F(ResourceFixture, ForegroundLoadsReadTheRightFile)
{
    writeMedia("tex.png", "texture");
    writeMedia("tex.png|red.resource", "");
    {
        // The saved form: a value map header and 4 bytes before the body.
        RefPointer<IO::MemoryStream> saved(new IO::MemoryStream());
        Tools::writeValueMapToStream(Tools::ValueMap(), *saved);
        // The length is passed explicitly because the data consists of zero bytes.
        saved->writeData("\0\0\0\0", 4);
        saved->writeData("saved body", 10);
        std::ofstream(media / "tex.png|red.resource", std::ios::binary)
            .write(saved->getData(), saved->getSize());
    }
    RefPointer<TestResource> resource(new TestResource());
    resource->setResourceID("tex.png|red");
    // load cuts the ID at the bar and reads tex.png.
    resource->load(*manager);
    EXPECT_EQ(resource->bytes, "texture");
    EXPECT_TRUE(resource->isLoaded());

    // load2 takes the whole ID plus ".resource" and has to skip the header and the 4 bytes to
    // arrive at "saved body".
    resource->load2(*manager);
    EXPECT_EQ(resource->bytes, "saved body");

    // reload always reads the file named by the first part, in the foreground.
    resource->reload(*manager);
    EXPECT_EQ(resource->bytes, "texture");
    EXPECT_FALSE(resource->loadedInBackground);

    // import takes a path on disk, not a name looked up in the sources. When it fails it throws,
    // and it also clears the loaded state left by the import before.
    resource->import((media / "tex.png").string());
    EXPECT_EQ(resource->bytes, "texture");
    EXPECT_THROW(resource->import((media / "none.png").string()), Exception);
    EXPECT_TRUE(resource->hasFailed());
    EXPECT_FALSE(resource->isLoaded());
}

TEST_F(ResourceFixture, LoadedStateFollowsFlagsAndDependencies)
{
    writeMedia("a.txt", "a");
    RefPointer<TestResource> resource(new TestResource());
    resource->setResourceID("a.txt");
    resource->reload(*manager); // not a file resource yet: nothing happens
    EXPECT_FALSE(resource->isFile());
    EXPECT_EQ(resource->bytes, "");

    resource->load(*manager);
    EXPECT_TRUE(resource->isLoaded());
    // isLoaded depends on the dependencies as well as on the resource's own state, so changing
    // this value alone flips the answer in both directions.
    resource->dependenciesLoaded = false;
    EXPECT_FALSE(resource->isLoaded());
    resource->dependenciesLoaded = true;
    resource->unload();
    EXPECT_FALSE(resource->isLoaded());
    // Unloading changes the state; this test class keeps its bytes.
    EXPECT_EQ(resource->bytes, "a");
}

TEST_F(ResourceFixture, WorkerRequestsDoNotDeadlockAgainstFinishSteps)
{
    // Finish steps on the main thread request resources (the manager's lock inside the
    // pool's), while another thread keeps queuing background loads.
    constexpr int Count = 60;
    writeMedia("extra.txt", "extra");
    for (int i = 0; i < Count; ++i)
        writeMedia("file" + std::to_string(i) + ".txt", "bytes " + std::to_string(i));

    std::vector<RefPointer<TestResource>> resources(Count);
    // Guards the vector: the requester fills the slots and sets this last, and the main thread
    // reads no slot before it sees true. Without it both threads would touch the same pointers at
    // once.
    std::atomic<bool> requested{false};
    gFinalizeHook = [this] {
        RefPointer<Base::Resource> extra(manager->getFileResource("TestResource", "extra.txt"));
    };
    std::thread requester([&] {
        for (int i = 0; i < Count; ++i) {
            resources[i] = dynamic_cast<TestResource*>(
                manager->getFileResource("TestResource", "file" + std::to_string(i) + ".txt", true));
        }
        requested = true;
    });
    const bool finished = runFramesUntil([&] {
        if (!requested)
            return false;
        for (const auto& resource : resources)
            if (!resource->isLoaded())
                return false;
        return true;
    });
    // Joined before the assertion, since ASSERT_TRUE leaves the test on failure and destroying a
    // thread that is still joinable ends the whole program.
    requester.join();
    ASSERT_TRUE(finished);
    for (int i = 0; i < Count; ++i)
        EXPECT_EQ(resources[i]->bytes, "bytes " + std::to_string(i));
}

} // namespace
