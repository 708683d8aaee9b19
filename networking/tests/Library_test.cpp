/*
 * Checks the library from outside: the plugin object it hands out, the exported entry symbol, and
 * that a socket opens on a core where initializing added no service.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "support/NetTestSupport.h"
#include "ZylNetworking/NetSocket.h"
#include "ZylNetworking/ZylNetworking.h"

using namespace ZylNetworking;

TEST(Library, ExtensionReportsItsOwnName)
{
    ZylEngine::Tools::RefPointer<ZylEngine::Base::Extension> extension(ZylCreatePlugin());
    ASSERT_TRUE(extension.isValid());
    EXPECT_STREQ(extension->getName(), "ZylNetworking");
    EXPECT_STREQ(extension->getVersion(), "0.1.0");
    EXPECT_STREQ(extension->getAuthor(), "Halvern Inc");
}

TEST(Library, PluginEntryIsExportedWithCLinkage)
{
    // RTLD_NOLOAD finds the library only if this process has it loaded already. The lookup by
    // plain name then succeeds only for a symbol without C++ name mangling.
    void* library = ::dlopen("libZylNetworking.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(::dlsym(library, "ZylCreatePlugin"), nullptr);
    ::dlclose(library);
}

TEST(Library, InitializeRegistersNothingAndSocketsWorkWithoutIt)
{
    NetTest::TestCore env;
    ZylNetworkingLibrary_Initialize(*env.core);
    ZylNetworkingLibrary_Initialize(*env.core);
    EXPECT_EQ(env.core->findService("ZylNetworking"), nullptr);

    int port = 0;
    int listener = NetTest::listenLoopback(port);
    NetSocket socket;
    socket.open("127.0.0.1", port);
    EXPECT_TRUE(socket.isOpen());
    NetTest::closeFd(listener);
}
