/*
 * Exercises NetSocket, NetStream and NetServer over real loopback connections. Many tests pair a
 * NetSocket with a plain descriptor, so the bytes on the wire and the moment of a close are under
 * the test's control. Writes of several megabytes outrun a peer that is not reading, which brings
 * out how the waiting and the queued mode differ: queued bytes move on during later calls such as
 * read() or flush(). Peers that must drain meanwhile run on a thread of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "support/NetTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylNetworking/NetServer.h"
#include "ZylNetworking/NetSocket.h"

using namespace ZylNetworking;
using namespace NetTest;
using ZylEngine::Tools::RefPointer;

namespace {

// Turns the outcome of a call into text, so that one comparison checks both that it threw and what
// it said. Exceptions of other types pass through.
std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ZylEngine::Exception& e) {
        return e.getMessage();
    }
    return "(no exception)";
}

// A NetSocket connected to a plain accepted peer.
struct Pair {
    // The kernel completes a connection to a listening socket by itself, so open() can return
    // before accept is called on the same thread.
    Pair()
    {
        listener = listenLoopback(port);
        socket = new NetSocket;
        socket->open("127.0.0.1", port);
        peer = acceptWithin(listener, 2000);
    }
    ~Pair()
    {
        closeFd(peer);
        closeFd(listener);
    }
    int port = 0;
    int listener = -1;
    int peer = -1;
    ZylEngine::Tools::RefPointer<NetSocket> socket;
};

} // namespace

TEST(NetSocket, OpenFailuresNameTheirCause)
{
    NetSocket socket;
    EXPECT_EQ(messageOf([&] { socket.open("host name with blanks.invalid", 80); }),
              "Error in NetSocket::open - could not get host by name.  (No Internet Connection Available)");
    int port = 0;
    int dead = closedLoopbackPort(port);
    EXPECT_EQ(messageOf([&] { socket.open("127.0.0.1", port); }), "Unable to open connection to 127.0.0.1");
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.getAddress(), "127.0.0.1");
    closeFd(dead);
}

TEST(NetSocket, WriteWithSizePutsALittleEndianLengthFirst)
{
    Pair pair;
    EXPECT_EQ(pair.socket->writeWithSize("abc", 3, true), 3);
    // The length 3 takes four bytes, lowest first, and does not count itself; the call returns the
    // 3 bytes of payload.
    EXPECT_EQ(hexBytes(receiveExactly(pair.peer, 7, 2000)), "03 00 00 00 61 62 63");
}

TEST(NetSocket, PiecewiseReadTrickledOneBytePerCall)
{
    Pair pair;
    uint32_t value = 0;
    // Even a read that finds nothing ties the socket to this destination, so a call with another
    // address before value is complete is an error.
    EXPECT_EQ(pair.socket->readPart(&value, 4), NoData);
    uint32_t other = 0;
    EXPECT_EQ(messageOf([&] { pair.socket->readPart(&other, 4); }),
              "Object pased to NetSocket::readPart changed between reads. This indicates a programmer error.");
    const char bytes[] = {0x78, 0x56, 0x34, 0x12};
    std::vector<NetSocketReadState> states;
    for (char b : bytes) {
        sendAll(pair.peer, std::string(1, b));
        // Waits until the byte is there; otherwise the read could come too early and find nothing
        // new.
        pair.socket->poll(1000);
        states.push_back(pair.socket->readPart(&value, 4));
    }
    EXPECT_EQ(states, (std::vector<NetSocketReadState>{Partial, Partial, Partial, Complete}));
    EXPECT_EQ(value, 0x12345678u);
    // A part of size zero is complete at once and needs no destination.
    EXPECT_EQ(pair.socket->readPart(nullptr, 0), Complete);
}

TEST(NetSocket, OrderlyCloseAndHalfCloseReadAsDisconnected)
{
    for (bool halfClose : {false, true}) {
        Pair pair;
        sendAll(pair.peer, "ab");
        if (halfClose)
            ::shutdown(pair.peer, SHUT_WR);
        else
            closeFd(pair.peer);
        uint32_t value = 0;
        pair.socket->poll(1000);
        // The two bytes sent before the close are delivered first; the end of the stream shows on
        // the next read.
        EXPECT_EQ(pair.socket->readPart(&value, 4), Partial);
        pair.socket->poll(1000);
        EXPECT_EQ(pair.socket->readPart(&value, 4), Disconnected) << halfClose;
        EXPECT_TRUE(pair.socket->getPeerClosed());
    }
}

TEST(NetSocket, WaitingReadReturnsWhatCameBeforeTheClose)
{
    {
        Pair pair;
        sendAll(pair.peer, "x");
        closeFd(pair.peer);
        char buffer[4];
        // A waiting read asked for 4 bytes ends early at the close and returns the 1 it has.
        EXPECT_EQ(pair.socket->read(buffer, 4, true), 1);
    }
    {
        Pair pair;
        closeFd(pair.peer);
        char buffer[4];
        EXPECT_EQ(pair.socket->read(buffer, 4, true), 0);
        // 0 is also the answer when no data has come yet, so the count alone does not tell a close
        // from silence.
        EXPECT_EQ(pair.socket->read(buffer, 4, false), 0);
    }
    {
        Pair pair; // a silent peer: the deadline ends the wait
        // The deadline is a point on the steady clock in seconds, not a duration, hence now plus
        // 0.2.
        pair.socket->setDeadline(0.2 + std::chrono::duration<double>(
                                           std::chrono::steady_clock::now().time_since_epoch()).count());
        char buffer[4];
        EXPECT_EQ(pair.socket->read(buffer, 4, true), 0);
        EXPECT_TRUE(pair.socket->getTimedOut());
    }
}

TEST(NetSocket, PollWaitsForData)
{
    Pair pair;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pair.socket->poll(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sendAll(pair.peer, "z");
    });
    // -1 waits without a limit, so the thread's byte 50 ms later is what ends the call.
    EXPECT_TRUE(pair.socket->poll(-1));
    later.join();
    NetSocket closed;
    EXPECT_FALSE(closed.poll(0));
}

TEST(NetSocket, BlockingWriteWaitsForTheDrainOrDropsAStalledPeer)
{
    const std::string big(8 * 1024 * 1024, 'q');
    {
        Pair pair;
        pair.socket->setWriteMode(NetSocket::WriteMode::Blocking);
        std::string received;
        std::thread drain([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            received = receiveExactly(pair.peer, big.size(), 10000);
        });
        // The thread reads meanwhile; on one thread the write would wait for a reader that never
        // starts.
        EXPECT_EQ(pair.socket->write(big, true), static_cast<int>(big.size()));
        drain.join();
        EXPECT_EQ(received.size(), big.size());
    }
    {
        Pair pair;
        TestCore env;
        pair.socket->setWriteMode(NetSocket::WriteMode::Blocking);
        pair.socket->setStallLimit(0.3);
        // Nobody reads, so the write gives up after 0.3 seconds without progress, returns 0 and
        // closes the socket.
        EXPECT_EQ(pair.socket->write(big, true), 0);
        EXPECT_FALSE(pair.socket->isOpen());
        EXPECT_TRUE(env.lines->contains("Wait exceeded 5 seconds, client has been disconnected."));
        // Without retry a full socket answers -1 at once.
        Pair full;
        full.socket->setWriteMode(NetSocket::WriteMode::Blocking);
        int last = 0;
        // Up to 200 writes of 1 MiB fill the buffers; the loop stops at the first negative answer.
        for (int i = 0; i < 200 && last >= 0; ++i)
            last = full.socket->write(big.data(), 1 << 20, false);
        EXPECT_EQ(last, -1);
    }
}

TEST(NetSocket, QueuedWriteReturnsAtOnceAndFlushesOnLaterCalls)
{
    const std::string big(8 * 1024 * 1024, 'q');
    Pair pair;
    pair.socket->setWriteMode(NetSocket::WriteMode::Queued);
    const auto start = std::chrono::steady_clock::now();
    // The full size is returned although part of it is still in the queue, so the result means
    // accepted and not sent.
    EXPECT_EQ(pair.socket->write(big, true), static_cast<int>(big.size()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_GT(pair.socket->getQueuedBytes(), 0u);
    // Goes behind the queued bytes, which the last four bytes received confirm.
    EXPECT_EQ(pair.socket->write("tail", true), 4);

    std::string received;
    std::thread drain([&] { received = receiveExactly(pair.peer, big.size() + 4, 10000); });
    char byte;
    for (int i = 0; i < 2000 && pair.socket->getQueuedBytes() > 0; ++i) {
        EXPECT_EQ(pair.socket->read(&byte, 1, false), 0); // each read flushes what it can
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    drain.join();
    EXPECT_EQ(received.size(), big.size() + 4);
    EXPECT_EQ(received.substr(received.size() - 4), "tail");
}

// A gathered write sends its pieces' bytes in order, as one write of them all would: across
// many system calls (more pieces than one call takes, pieces cut by partial sends), past
// empty pieces, and behind bytes still queued from before.
TEST(NetSocket, GatheredWriteSendsThePiecesInOrder)
{
    const std::string big(3 * 1024 * 1024, 'b');
    std::string small;
    for (int i = 0; i < 3000; ++i)
        small += static_cast<char>('a' + i % 26);
    struct Case {
        const char* what;
        // Pieces hold pointers and sizes, so big and small must outlive the cases.
        std::vector<NetSocket::Piece> pieces;
    };
    std::vector<Case> cases;
    cases.push_back({"one piece", {{big.data(), big.size()}}});
    cases.push_back({"empty pieces around", {{small.data(), 0}, {small.data(), 5}, {big.data(), 0}, {big.data(), big.size()},
                                             {small.data(), 0}}});
    // 3000 pieces are more than one system call takes (the limit on Linux is 1024), so the write
    // must go on with further batches.
    Case many{"three thousand one-byte pieces and a large one", {}};
    for (size_t i = 0; i < small.size(); ++i)
        many.pieces.push_back({small.data() + i, 1});
    many.pieces.push_back({big.data(), big.size()});
    cases.push_back(many);
    for (const Case& c : cases) {
        std::string expected;
        for (const NetSocket::Piece& piece : c.pieces)
            expected.append(static_cast<const char*>(piece.data), piece.size);
        for (const auto mode : {NetSocket::WriteMode::Blocking, NetSocket::WriteMode::Queued}) {
            SCOPED_TRACE(std::string(c.what) + (mode == NetSocket::WriteMode::Queued ? ", queued" : ", waiting"));
            Pair pair;
            pair.socket->setWriteMode(mode);
            // Bytes already waiting in the queue go first.
            pair.socket->setWriteMode(NetSocket::WriteMode::Queued);
            // Done in queued mode in both rounds: a waiting write could hang here, as the reader
            // starts later.
            EXPECT_EQ(pair.socket->write(big, true), static_cast<int>(big.size()));
            pair.socket->setWriteMode(mode);
            std::string received;
            std::thread drain([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                received = receiveExactly(pair.peer, big.size() + expected.size(), 10000);
            });
            // The result counts the pieces alone, not the queued bytes sent ahead of them.
            EXPECT_EQ(pair.socket->writeGathered(c.pieces.data(), c.pieces.size()), static_cast<int>(expected.size()));
            // In queued mode bytes may still be waiting here; without the flush the reader could
            // run into its timeout.
            EXPECT_TRUE(pair.socket->flush(10000));
            drain.join();
            ASSERT_EQ(received.size(), big.size() + expected.size());
            // Compared as a bool so that a failure does not print megabytes.
            EXPECT_TRUE(received.compare(0, big.size(), big) == 0);
            EXPECT_TRUE(received.compare(big.size(), expected.size(), expected) == 0);
        }
    }
    Pair pair;
    EXPECT_EQ(pair.socket->writeGathered(nullptr, 0), 0);
    const NetSocket::Piece nothing[] = {{small.data(), 0}, {small.data(), 0}};
    EXPECT_EQ(pair.socket->writeGathered(nothing, 2), 0);
}

TEST(NetSocket, QueueMakingNoProgressDropsThePeer)
{
    TestCore env;
    Pair pair;
    pair.socket->setWriteMode(NetSocket::WriteMode::Queued);
    pair.socket->setStallLimit(0.3);
    const std::string big(8 * 1024 * 1024, 'q');
    EXPECT_EQ(pair.socket->write(big, true), static_cast<int>(big.size()));
    uint32_t value = 0;
    NetSocketReadState state = NoData;
    const auto start = std::chrono::steady_clock::now();
    // Each readPart() also tends the queue, which is how the stall is noticed without a further
    // write. The bound of 3 seconds leaves ample room for the stall limit of 0.3.
    while (state != Disconnected && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        state = pair.socket->readPart(&value, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state, Disconnected);
    EXPECT_FALSE(pair.socket->isOpen());
    EXPECT_EQ(env.lines->count("Wait exceeded 5 seconds, client has been disconnected."), 1u);
}

TEST(NetSocket, DescriptorsReturnToBaseline)
{
    int port = 0;
    int listener = listenLoopback(port, 128);
    int deadPort = 0;
    int dead = closedLoopbackPort(deadPort);
    // Counted after the two helper descriptors are open, as they stay open until after the
    // comparison.
    const int baseline = openDescriptorCount();
    {
        NetSocket socket;
        for (int i = 0; i < 100; ++i) {
            socket.open("127.0.0.1", port); // reopening closes the previous descriptor
            int peer = acceptWithin(listener, 1000);
            closeFd(peer);
        }
        socket.close();
        socket.close();
    }
    for (int i = 0; i < 10; ++i) {
        NetSocket socket;
        // A failed open must give its descriptor back, both on a new socket and on one that failed
        // before.
        EXPECT_THROW(socket.open("127.0.0.1", deadPort), ZylEngine::Exception);
        EXPECT_THROW(socket.open("127.0.0.1", deadPort), ZylEngine::Exception);
    }
    EXPECT_EQ(openDescriptorCount(), baseline);
    closeFd(dead);
    closeFd(listener);
}

TEST(NetStream, WritesReadsAndRefusesSeek)
{
    int port = 0;
    int listener = listenLoopback(port);
    NetStream stream("127.0.0.1", port);
    int peer = acceptWithin(listener, 2000);
    EXPECT_EQ(stream.writeData("hey", 3), 3);
    EXPECT_EQ(receiveExactly(peer, 3, 2000), "hey");
    sendAll(peer, "yo");
    stream.getSocket().poll(1000);
    char buffer[8];
    // A read returns what is there, 2 bytes, and does not wait to fill the 8.
    EXPECT_EQ(stream.readData(buffer, 8), 2);
    EXPECT_EQ(stream.getPosition(), 0);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_FALSE(stream.getEndOfStream());
    EXPECT_EQ(messageOf([&] { stream.seek(0); }), "NetStream does not support seek operations.");
    closeFd(peer);
    closeFd(listener);
}

TEST(NetServer, ListenAcceptAndBindFailure)
{
    NetServer server;
    EXPECT_EQ(server.accept(0), nullptr); // not listening
    // Port 0 asks the system for a free port, which getPort() then reports.
    server.listen(0);
    const int port = server.getPort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(server.accept(0), nullptr); // nobody waiting
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.accept(50), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));

    int client = connectLoopback(port);
    RefPointer<NetSocket> peer(server.accept(2000));
    ASSERT_TRUE(peer.isValid());
    // The address of an accepted peer carries its port, which varies, so just the start is
    // compared.
    EXPECT_EQ(peer->getAddress().rfind("127.0.0.1:", 0), 0u);
    sendAll(client, "hi");
    peer->poll(1000);
    char buffer[2];
    EXPECT_EQ(peer->read(buffer, 2, false), 2);

    NetServer second;
    EXPECT_EQ(messageOf([&] { second.listen(port); }), "Unable to bind socket on port " + std::to_string(port));
    server.close();
    server.close();
    EXPECT_FALSE(server.isListening());
    closeFd(client);
}
