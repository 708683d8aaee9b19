// The program against the stand-in web site over https:// (a throw-away authority made with the
// openssl command): the start-up requests and linking work as over http://, a recording relay
// between the two sees only TLS records, never the token; without the authority every request
// fails cleanly; and a site that never answers does not hold Quit.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ProgramHarness.h"
#include "StandIn.h"
#include "TestCertificates.h"

namespace {

namespace fs = std::filesystem;

// A seed account of the stand-in (tools/webseed).
const std::string TovanToken = "Serkala:12:7f3a9c2e41d8b605";

// A listening socket on 127.0.0.1 with a port of the kernel's choice; -1 on failure.
int listenLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A TCP relay between the program and the site that keeps every byte it passes, each
// connection's bytes from the program apart.
class RecordingRelay {
public:
    explicit RecordingRelay(int targetPort) : mTarget(targetPort)
    {
        mListener = listenLoopback(mPort);
        mThread = std::thread([this] { serve(); });
    }
    ~RecordingRelay()
    {
        mStop = true;
        mThread.join();
        for (std::thread& thread : mRelays)
            thread.join();
        ::close(mListener);
    }
    int port() const { return mPort; }
    /// What the program sent on each connection, and everything in both directions.
    std::vector<std::string> sent() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSent;
    }
    std::string everything() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEverything;
    }

private:
    void serve()
    {
        while (!mStop) {
            pollfd entry{mListener, POLLIN, 0};
            if (::poll(&entry, 1, 20) != 1)
                continue;
            const int client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            size_t index = 0;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                index = mSent.size();
                mSent.emplace_back();
            }
            mRelays.emplace_back([this, client, index] { relay(client, index); });
        }
    }
    void relay(int client, size_t index)
    {
        const int site = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(mTarget));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (site >= 0 && ::connect(site, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            char block[16384];
            bool open = true;
            while (open && !mStop) {
                pollfd entries[2] = {{client, POLLIN, 0}, {site, POLLIN, 0}};
                if (::poll(entries, 2, 20) <= 0)
                    continue;
                for (int side = 0; side < 2 && open; ++side) {
                    if (entries[side].revents == 0)
                        continue;
                    const int from = side == 0 ? client : site;
                    const ssize_t n = ::recv(from, block, sizeof block, 0);
                    if (n <= 0 || ::send(side == 0 ? site : client, block, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
                        open = false;
                        break;
                    }
                    std::lock_guard<std::mutex> lock(mMutex);
                    mEverything.append(block, static_cast<size_t>(n));
                    if (side == 0)
                        mSent[index].append(block, static_cast<size_t>(n));
                }
            }
        }
        if (site >= 0)
            ::close(site);
        ::close(client);
    }

    int mTarget;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    mutable std::mutex mMutex;
    std::vector<std::string> mSent;
    std::string mEverything;
    std::vector<std::thread> mRelays;
    std::thread mThread;
};

class WebTLS : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(certificates.ok()) << certificates.path("openssl.log");
        folder = DemoTest::makeRunFolder(std::string("serkala-web-tls-") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        root = folder / "home" / "Documents" / "SerkalaCharacterCreationDemo";
    }
    void TearDown() override
    {
        stop();
        unsetenv("SERKALA_WEB_SITE");
        unsetenv("SERKALA_WEB_CA_FILE");
        site.reset();
        if (!folder.empty())
            DemoTest::leaveRunFolder(folder, previous);
    }

    /// The stand-in over TLS and a relay in front of it.
    void startSite()
    {
        site = std::make_unique<StandIn>("python3", SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR,
                                         (folder / "site.db").string(), certificates.path("server.pem"),
                                         certificates.path("server.key"));
        ASSERT_EQ(site->address().rfind("https://127.0.0.1:", 0), 0u) << site->firstLine();
        relay = std::make_unique<RecordingRelay>(std::stoi(site->address().substr(site->address().rfind(':') + 1)));
    }
    void startProgram(const std::string& address)
    {
        previous = DemoTest::enterRunFolder(folder);
        setenv("SERKALA_WEB_SITE", address.c_str(), 1);
        app = std::make_unique<SerkalaCharacterDemo::SerkalaCharacterDemo>();
        DemoTest::startProgram(*app);
    }
    /// Quits the program; the seconds it took.
    double stop()
    {
        if (!app)
            return 0;
        const auto start = std::chrono::steady_clock::now();
        app->shutdown();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        app.reset();
        return seconds;
    }
    std::string log() const { return DemoTest::readFile(root / "logs" / "SerkalaCharacterCreationDemo.log"); }
    bool runUntil(const std::function<bool()>& condition) { return DemoTest::runFramesUntil(*app, condition, 60.0); }

    NetTest::TestCertificates certificates;
    fs::path folder, previous, root;
    std::unique_ptr<StandIn> site;
    std::unique_ptr<RecordingRelay> relay;
    std::unique_ptr<SerkalaCharacterDemo::SerkalaCharacterDemo> app;
};

TEST_F(WebTLS, StartUpAndLinkingOverHttpsShowOnlyTLSOnTheWire)
{
    startSite();
    setenv("SERKALA_WEB_CA_FILE", certificates.path("ca.pem").c_str(), 1);
    startProgram("https://127.0.0.1:" + std::to_string(relay->port()));
    // The live data and the slide pictures it names came over https://.
    ASSERT_TRUE(runUntil([&] { return DemoTest::startupDownloadsCached(root / "cache"); }));

    app->setLinkToken(TovanToken);
    ASSERT_TRUE(runUntil([&] { return app->isWebAccountLinked(); }));
    EXPECT_EQ(app->getWebAccountID(), 12);
    // The site got the token (its control is asked directly, not through the relay).
    bool checked = false;
    ZylEngine::Tools::ValueMap records = site->control(R"({"action": "requests"})");
    for (const auto& request : records["requests"].getList()) {
        std::string target = request.getMap().at("target").getAsString();
        std::transform(target.begin(), target.end(), target.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        checked = checked || target.find("link-token=serkala%3a12%3a7f3a9c2e41d8b605") != std::string::npos;
    }
    EXPECT_TRUE(checked);
    stop();

    // Every connection began with a TLS handshake record; no request, token or answer is
    // readable on the wire. (The live data, the token check and the avatar went through the
    // relay; the slide pictures are named by the site with its own address.)
    const std::vector<std::string> sent = relay->sent();
    ASSERT_GE(sent.size(), 3u);
    for (const std::string& bytes : sent) {
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes.substr(0, 2), std::string("\x16\x03", 2));
    }
    const std::string wire = relay->everything();
    for (const std::string& secret : {std::string("7f3a9c2e41d8b605"), std::string("link-token"),
                                      std::string("HTTP/1.1"), std::string("Tovan Rell"), std::string("api.php")})
        EXPECT_EQ(wire.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log().find("7f3a9c2e41d8b605"), std::string::npos);
}

TEST_F(WebTLS, WithoutTheAuthorityEveryRequestFailsCleanly)
{
    startSite();
    const std::string host = "127.0.0.1:" + std::to_string(relay->port());
    startProgram("https://" + host);
    app->setLinkToken(TovanToken);
    const std::string refused =
        "Secure connection to server '" + host + "' failed: unable to get local issuer certificate";
    // The start-up requests and the token check fail, each with its line.
    ASSERT_TRUE(runUntil([&] {
        const std::string text = log();
        size_t count = 0;
        for (size_t at = text.find(refused); at != std::string::npos; at = text.find(refused, at + 1))
            ++count;
        return count >= 2 * relay->sent().size() && relay->sent().size() >= 2;
    }));
    DemoTest::runFrames(*app, 30); // the menu keeps drawing
    EXPECT_FALSE(app->isWebAccountLinked());
    EXPECT_LT(stop(), 10.0);
    EXPECT_EQ(log().find("7f3a9c2e41d8b605"), std::string::npos);
    // Nothing reached the site (asked with the authority, once the program is gone).
    ZylNetworking::WebServiceConnection::setCAFile(certificates.path("ca.pem"));
    ZylEngine::Tools::ValueMap records = site->control(R"({"action": "requests"})");
    EXPECT_TRUE(records["requests"].getList().empty());
    ZylNetworking::WebServiceConnection::setCAFile("");
}

// A site that takes connections and never answers: Quit breaks the program's requests off
// instead of waiting for their 30-second deadline.
TEST_F(WebTLS, QuitDoesNotWaitForASiteThatNeverAnswers)
{
    int port = 0;
    const int silent = listenLoopback(port); // the kernel takes the connections; nobody answers
    ASSERT_GE(silent, 0);
    startProgram("http://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(runUntil([&] {
        pollfd entry{silent, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1;
    }));
    DemoTest::runFrames(*app, 10);
    const double seconds = stop();
    EXPECT_LT(seconds, 10.0);
    EXPECT_NE(log().find("was broken off: the program is shutting down"), std::string::npos);
    ::close(silent);
}

} // namespace
