#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>

#include "support/NetTestSupport.h"
#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylNetworking/PacketWriter.h"

using namespace ZylNetworking;
using namespace NetTest;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

// A writer on one end of a socket pair; the test writes raw bytes into the other end.
struct FramePair {
    FramePair()
    {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds);
        socket = new NetSocket(fds[0], "pair");
        peer = fds[1];
        writer = new BasicPacketWriter(socket);
    }
    ~FramePair() { closeFd(peer); }
    // Reads until something other than NoData/Partial comes, at most `calls` calls.
    NetSocketReadState readUntilDone(std::string& name, ValueMap& values, int calls = 10)
    {
        NetSocketReadState state = NoData;
        for (int i = 0; i < calls && (state == NoData || state == Partial); ++i)
            state = writer->read(name, values);
        return state;
    }
    RefPointer<NetSocket> socket;
    RefPointer<BasicPacketWriter> writer;
    int peer = -1;
};

std::string u32(uint32_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

std::string frameOf(const std::string& name, const ValueMap& values)
{
    std::string frame;
    BasicPacketWriter::encode(name, values, frame);
    return frame;
}

// Writes one byte more every time it is written.
class GrowingObject : public ZylEngine::Base::Serializable {
public:
    std::string getClassName() const override { return "Test.Growing"; }
    void writeStream(ZylEngine::Base::Stream& stream) const override
    {
        ++mWrites;
        stream.writeData(std::string(static_cast<size_t>(mWrites), 'g').data(), mWrites);
    }
    void readStream(const ZylEngine::Base::Stream&) override {}

private:
    mutable long mWrites = 0;
};

// Writes one byte the first time it is written and fails every time after.
class FailingObject : public ZylEngine::Base::Serializable {
public:
    std::string getClassName() const override { return "Test.Failing"; }
    void writeStream(ZylEngine::Base::Stream& stream) const override
    {
        if (mWritten)
            throw ZylEngine::Exception("object failed");
        mWritten = true;
        stream.writeData("f", 1);
    }
    void readStream(const ZylEngine::Base::Stream&) override {}

private:
    mutable bool mWritten = false;
};

// Sends a frame on another connection each time it is written itself.
class SendingObject : public ZylEngine::Base::Serializable {
public:
    SendingObject(BasicPacketWriter& other, const ValueMap& values) : mOther(other), mValues(values) {}
    std::string getClassName() const override { return "Test.Sending"; }
    void writeStream(ZylEngine::Base::Stream& stream) const override
    {
        mOther.write("Game.Inner", mValues);
        stream.writeData("s", 1);
    }
    void readStream(const ZylEngine::Base::Stream&) override {}

private:
    BasicPacketWriter& mOther;
    const ValueMap& mValues;
};

ZylEngine::Tools::Buffer bufferOf(size_t size)
{
    ZylEngine::Tools::Buffer buffer(static_cast<unsigned int>(size));
    for (size_t i = 0; i < size; ++i)
        buffer.get()[i] = static_cast<unsigned char>(i * 7);
    return buffer;
}

} // namespace

TEST(Framing, PingIsExactly35Bytes)
{
    FramePair pair;
    ValueMap values;
    values["time"] = 1.5;
    EXPECT_EQ(pair.writer->write("_ping_", values), 31);
    const std::string bytes = receiveFor(pair.peer, 200);
    double time = 1.5;
    const std::string expected = u32(31) + u32(6) + "_ping_" + u32(1) + u32(4) + "time" + std::string(1, '\x1f') +
                                 std::string(reinterpret_cast<const char*>(&time), 8);
    EXPECT_EQ(hexBytes(bytes), hexBytes(expected));
    EXPECT_EQ(frameOf("e", ValueMap()), u32(9) + u32(1) + "e" + u32(0));
}

TEST(Framing, TrickledFrameCompletesOnItsLastByte)
{
    FramePair pair;
    ValueMap values;
    values["n"] = 42;
    values["s"] = "text";
    const std::string frame = frameOf("Game.Echo", values);
    std::string name;
    ValueMap got;
    EXPECT_EQ(pair.writer->read(name, got), NoData);
    for (size_t i = 0; i < frame.size(); ++i) {
        sendAll(pair.peer, frame.substr(i, 1));
        const NetSocketReadState state = pair.writer->read(name, got);
        if (i + 1 < frame.size())
            EXPECT_TRUE(state == Partial || state == NoData) << i;
        else
            EXPECT_EQ(state, Complete);
    }
    EXPECT_EQ(name, "Game.Echo");
    EXPECT_EQ(got["n"].getInteger(), 42);
    EXPECT_EQ(got["s"].getString(), "text");
}

TEST(Framing, TwoFramesInOneSegmentNeedTwoCalls)
{
    FramePair pair;
    ValueMap a, b;
    a["k"] = 1;
    b["k"] = 2;
    sendAll(pair.peer, frameOf("A", a) + frameOf("B", b));
    std::string name;
    ValueMap got;
    EXPECT_EQ(pair.writer->read(name, got), Partial); // the length
    EXPECT_EQ(pair.writer->read(name, got), Complete);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(got["k"].getInteger(), 1);
    ValueMap second;
    EXPECT_EQ(pair.readUntilDone(name, second), Complete);
    EXPECT_EQ(name, "B");
    EXPECT_EQ(second["k"].getInteger(), 2);
}

TEST(Framing, ProtocolErrorsDisconnectBeforeAllocating)
{
    TestCore env;
    struct Case {
        const char* what;
        std::string bytes;
        const char* log;
    };
    const Case cases[] = {
        {"length 0", u32(0), "Error reading packet.  Packet size is zero."},
        {"length 7", u32(7) + std::string(7, 'x'), "Packet size 7 is outside 8 to 16777216 bytes."},
        {"length 0xFFFFFFF0", u32(0xFFFFFFF0u), "Packet size 4294967280 is outside"},
        {"just over the cap", u32(16u * 1024 * 1024 + 1), "Packet size 16777217 is outside"},
    };
    for (const Case& c : cases) {
        env.lines->clear();
        FramePair pair;
        sendAll(pair.peer, c.bytes);
        std::string name;
        ValueMap values;
        EXPECT_EQ(pair.readUntilDone(name, values), Disconnected) << c.what;
        EXPECT_EQ(pair.writer->read(name, values), Disconnected) << c.what; // stays failed
        EXPECT_TRUE(env.lines->contains(c.log)) << c.what;
    }
    FramePair pair;
    pair.writer->setMaxPayloadLength(64);
    sendAll(pair.peer, u32(65));
    std::string name;
    ValueMap values;
    EXPECT_EQ(pair.readUntilDone(name, values), Disconnected);
}

TEST(Framing, MalformedPayloadsThrowAndTheReaderStartsOver)
{
    TestCore env;
    struct Case {
        const char* what;
        std::string payload;
        const char* message;
    };
    const Case cases[] = {
        {"name length over the limit", u32(10000001) + u32(0), "String exceeds max allowable size"},
        {"name longer than the payload", u32(100) + "ab" + u32(0), "String exceeds the bytes left"},
        {"map count without entries", u32(1) + "A" + u32(5), ""},
        {"entry cut short", u32(1) + "A" + u32(1) + u32(1) + "k" + std::string(1, '\x14') + "\x01", ""},
    };
    for (const Case& c : cases) {
        FramePair pair;
        sendAll(pair.peer, u32(static_cast<uint32_t>(c.payload.size())) + c.payload);
        std::string name;
        ValueMap values;
        try {
            pair.readUntilDone(name, values);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ZylEngine::Exception& e) {
            EXPECT_NE(e.getMessage().find(c.message), std::string::npos) << c.what << ": " << e.getMessage();
        }
        // Back in the length stage: a good frame after it is read.
        sendAll(pair.peer, frameOf("Ok", ValueMap()));
        EXPECT_EQ(pair.readUntilDone(name, values), Complete) << c.what;
        EXPECT_EQ(name, "Ok");
    }
}

// Text entries are decoded as their bytes arrive and the rest once the frame is whole: in
// whatever pieces a frame comes, the map read into must end as reading the whole payload makes
// it (entries of the same name replaced, others kept), or fail with the same error.
TEST(Framing, FramesArrivingInPiecesReadLikeWholeOnes)
{
    TestCore env;
    ValueMap nested;
    nested["t"] = "inner";
    ValueMap mixed;
    mixed["a"] = "first";
    mixed["b"] = std::string(300, 'b');
    mixed["c"] = 7;
    mixed["d"] = "";
    mixed["e"] = nested;
    mixed["f"] = "after";
    std::string mixedPayload = frameOf(std::string(41, 'N'), mixed).substr(4);
    const std::string text = std::string(1, '\x28');
    const std::string padding = u32(1) + "p" + text + u32(300) + std::string(300, 'p');
    const std::string payloads[] = {
        mixedPayload,
        // Repeated and unordered keys, the last one neither text nor first.
        u32(1) + "R" + u32(5) + padding + u32(1) + "b" + text + u32(1) + "x" + u32(1) + "a" + text + u32(2) + "yy" +
            u32(1) + "b" + text + u32(1) + "z" + u32(1) + "a" + std::string(1, '\x14') + u32(5),
        // A text length past the end of the frame, after whole entries.
        u32(1) + "T" + u32(3) + padding + u32(1) + "a" + text + u32(1) + "x" + u32(1) + "b" + text + u32(99) + "zz",
        // Entries without a value over keys the map holds, after whole text entries: they keep
        // what the map held.
        u32(1) + "N" + u32(3) + padding + u32(1) + "a" + std::string(1, '\0') + u32(4) + "keep" + std::string(1, '\0'),
        // A negative entry count, and a name longer than the frame.
        u32(1) + "Z" + u32(0xFFFFFFFFu),
        u32(50) + "ab" + u32(0),
    };
    const auto bytesOf = [](const ValueMap& values) {
        ZylEngine::IO::MemoryStream stream;
        ZylEngine::Tools::writeValueMapToStream(values, stream);
        return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
    };
    for (const std::string& payload : payloads) {
        ValueMap whole;
        whole["a"] = 9;
        whole["keep"] = "kept";
        std::string wholeName, wholeError;
        try {
            BasicPacketWriter::decode(reinterpret_cast<const unsigned char*>(payload.data()),
                                      static_cast<uint32_t>(payload.size()), wholeName, whole);
        } catch (const ZylEngine::Exception& e) {
            wholeError = e.getMessage();
        }
        const std::string frame = u32(static_cast<uint32_t>(payload.size())) + payload;
        for (size_t piece : {size_t(1), size_t(3), size_t(7), frame.size()}) {
            SCOPED_TRACE(wholeName + " in pieces of " + std::to_string(piece));
            env.lines->clear();
            FramePair pair;
            ValueMap got;
            got["a"] = 9;
            got["keep"] = "kept";
            std::string name, error;
            NetSocketReadState state = NoData;
            try {
                for (size_t at = 0; at < frame.size(); at += piece) {
                    sendAll(pair.peer, frame.substr(at, piece));
                    state = pair.writer->read(name, got);
                    while (state == Partial)
                        state = pair.writer->read(name, got);
                }
            } catch (const ZylEngine::Exception& e) {
                error = e.getMessage();
            }
            EXPECT_EQ(error, wholeError);
            if (wholeError.empty()) {
                EXPECT_EQ(state, Complete);
                EXPECT_EQ(name, wholeName);
                EXPECT_EQ(hexBytes(bytesOf(got)), hexBytes(bytesOf(whole)));
            }
            EXPECT_EQ(env.lines->count("Long packet type detected."), wholeName.size() > 40 ? 1u : 0u);
            // The reader starts over after a frame, whole or failed.
            sendAll(pair.peer, frameOf("Ok", mixed));
            ValueMap next;
            EXPECT_EQ(pair.readUntilDone(name, next), Complete);
            EXPECT_EQ(hexBytes(bytesOf(next)), hexBytes(bytesOf(mixed)));
        }
    }
}

// One entry holding a large map and another a large list: their values are decoded a slice
// per call, not in the one call that finds the frame whole, and read as one whole decode does.
// A copy of the writer made half way through decodes the frame again on its own.
TEST(Framing, LargeNestedValuesAreDecodedOverSeveralCalls)
{
    TestCore env;
    ValueMap inner;
    ZylEngine::Tools::ValueList list;
    for (int i = 0; i < 40000; ++i) {
        std::string key(30, 'k');
        key.replace(22, 8, std::to_string(10000000 + i));
        inner[key] = ZylEngine::Math::Quaternion(0.0f, 0.6f, 0.0f, 0.8f);
        list.push_back(ZylEngine::Math::Quaternion(0.6f, 0.0f, 0.8f, 0.0f));
    }
    ValueMap values;
    values["m"] = inner;
    values["l"] = list;
    values["t"] = "last";
    const std::string frame = frameOf("Nested", values);
    ValueMap whole;
    std::string wholeName;
    BasicPacketWriter::decode(reinterpret_cast<const unsigned char*>(frame.data()) + 4,
                              static_cast<uint32_t>(frame.size() - 4), wholeName, whole);

    FramePair pair;
    ::fcntl(pair.peer, F_SETFL, ::fcntl(pair.peer, F_GETFL) & ~O_NONBLOCK); // the sender waits
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        sendAll(pair.peer, frame);
        sent = true;
    });
    std::string name;
    ValueMap got;
    NetSocketReadState state = NoData;
    int partialAfterArrival = 0;
    BasicPacketWriter* reader = pair.writer.get();
    RefPointer<BasicPacketWriter> copy;
    for (int calls = 0; calls < 100000 && state != Complete && state != Disconnected; ++calls) {
        if (partialAfterArrival == 2 && !copy) {
            copy = new BasicPacketWriter(*reader);
            reader = copy.get();
        }
        // Every byte has left the sender and the kernel holds none: what is left is decoding.
        char probe;
        const bool arrived = sent && ::recv(pair.socket->getHandle(), &probe, 1, MSG_PEEK | MSG_DONTWAIT) < 0;
        state = reader->read(name, got);
        if (arrived && state == Partial)
            ++partialAfterArrival;
        if (state == NoData)
            std::this_thread::yield();
    }
    sender.join();
    ASSERT_EQ(state, Complete);
    EXPECT_EQ(name, "Nested");
    // 80,003 values at most 16,384 a call: five slices at least, so four calls or more say Partial.
    EXPECT_GE(partialAfterArrival, 4);
    const auto bytesOf = [](const ValueMap& map) {
        ZylEngine::IO::MemoryStream stream;
        ZylEngine::Tools::writeValueMapToStream(map, stream);
        return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
    };
    EXPECT_TRUE(bytesOf(got) == bytesOf(whole));
    EXPECT_EQ(got["m"].getMap().size(), 40000u);
    EXPECT_TRUE(copy);
}

// What a frame's values take stays in proportion to its bytes: frames under the size cap that
// would build many times their size (millions of tiny entries or list slots) are refused before
// they are built, while frames of the same size in ordinary shapes read whole.
TEST(Framing, ValuesTakeMemoryInProportionToTheirFrame)
{
    const std::string code = std::string(1, '\x0a'); // a flag
    const auto key3 = [](uint32_t i) {
        return std::string{static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26 % 26),
                           static_cast<char>('a' + i / 676 % 26)};
    };
    struct Case {
        const char* what;
        std::string payload;
        bool refused;
    };
    std::vector<Case> cases;
    {
        // 1.8 million entries of nine bytes: a three-byte name and a flag. Names repeat after
        // 17,576, so the map itself stays small; the count is what is refused.
        const uint32_t count = 1800000;
        std::string payload = u32(4) + "Tiny" + u32(count);
        payload.reserve(payload.size() + size_t(count) * 9);
        for (uint32_t i = 0; i < count; ++i)
            payload += u32(3) + key3(i) + code + "\x01";
        cases.push_back({"1.8 million tiny entries", std::move(payload), true});
    }
    {
        const uint32_t count = 16700000;
        std::string payload = u32(4) + "List" + u32(1) + u32(1) + "l" + std::string(1, '\x46') + u32(count);
        payload.append(count, '\0'); // empty values
        cases.push_back({"16.7 million empty list slots", std::move(payload), true});
    }
    {
        // The same inside a map inside a list, two levels down.
        const uint32_t count = 1000000;
        std::string payload = u32(4) + "Deep" + u32(1) + u32(1) + "l" + std::string(1, '\x46') + u32(1) +
                              std::string(1, '\x47') + u32(count);
        for (uint32_t i = 0; i < count; ++i)
            payload += u32(3) + key3(i) + code + "\x01";
        cases.push_back({"a million tiny entries nested", std::move(payload), true});
    }
    {
        // 16 MiB of large texts, and a small frame of 20,000 numbers.
        ValueMap texts;
        for (int i = 0; i < 255; ++i) {
            std::string key = "t";
            key += std::to_string(i); // g++ 12 in Release warns falsely on "t" + std::to_string(i)
            texts[key] = std::string(65536, 'x');
        }
        cases.push_back({"16 MiB of texts", frameOf("Texts", texts).substr(4), false});
        ZylEngine::Tools::ValueList numbers(20000, ZylEngine::Tools::Variant(7));
        ValueMap list;
        list["n"] = numbers;
        cases.push_back({"20,000 numbers", frameOf("Numbers", list).substr(4), false});
    }
    for (const Case& c : cases) {
        ASSERT_LE(c.payload.size(), DefaultMaxPayloadLength) << c.what;
        std::string name;
        ValueMap values;
        std::string error;
        try {
            BasicPacketWriter::decode(reinterpret_cast<const unsigned char*>(c.payload.data()),
                                      static_cast<uint32_t>(c.payload.size()), name, values);
        } catch (const ZylEngine::Exception& e) {
            error = e.getMessage();
        }
        if (c.refused) {
            EXPECT_NE(error.find("more memory than their bytes allow"), std::string::npos) << c.what << ": " << error;
        } else {
            EXPECT_EQ(error, "") << c.what;
            EXPECT_FALSE(values.empty()) << c.what;
        }
    }
}

TEST(Framing, LongNamesAreLoggedAndObjectsNeverCreated)
{
    TestCore env;
    FramePair pair;
    const std::string longName(41, 'n');
    // An embedded object of a class name: kept as bytes, never created.
    std::string map = u32(1) + u32(1) + "o" + std::string(1, '\x64') + u32(5) + "Thing" + u32(2) + "zz";
    const std::string payload = u32(41) + longName + map;
    sendAll(pair.peer, u32(static_cast<uint32_t>(payload.size())) + payload);
    std::string name;
    ValueMap values;
    ASSERT_EQ(pair.readUntilDone(name, values), Complete);
    EXPECT_EQ(name, longName);
    EXPECT_TRUE(env.lines->contains("Long packet type detected."));
    ASSERT_EQ(values.count("o"), 1u);
    EXPECT_FALSE(values["o"].isObject());
}

TEST(Framing, ClosedPeerIsLostConnection)
{
    TestCore env;
    FramePair pair;
    closeFd(pair.peer);
    std::string name;
    ValueMap values;
    EXPECT_EQ(pair.readUntilDone(name, values), Disconnected);
    EXPECT_TRUE(env.lines->contains("Lost connection."));
}

TEST(Framing, RawBlocksRoundTrip)
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds);
    RefPointer<NetSocket> a(new NetSocket(fds[0], "a"));
    RefPointer<NetSocket> b(new NetSocket(fds[1], "b"));
    BinaryPacketWriter writer(a);
    BinaryPacketWriter reader(b);
    ZylEngine::Tools::Buffer block;
    const unsigned char bytes[] = {1, 2, 3, 0, 255};
    block.setCopy(bytes, 5);
    EXPECT_EQ(writer.write(block), 5);
    ZylEngine::Tools::Buffer empty;
    EXPECT_EQ(writer.write(empty), 0);
    ZylEngine::Tools::Buffer got;
    NetSocketReadState state = NoData;
    for (int i = 0; i < 5 && state != Complete; ++i)
        state = reader.read(got);
    ASSERT_EQ(state, Complete);
    ASSERT_EQ(got.getSize(), 5u);
    EXPECT_EQ(std::memcmp(got.get(), bytes, 5), 0);
    state = NoData;
    for (int i = 0; i < 5 && state != Complete; ++i)
        state = reader.read(got);
    EXPECT_EQ(state, Complete);
    EXPECT_EQ(got.getSize(), 0u);
}

// Frames leave the writer gathered from the encoder's writes and the values' own bytes; what
// arrives is the encoded frame byte for byte, whether the socket waits or queues.
TEST(Framing, WrittenFramesAreTheirEncodedBytes)
{
    ValueMap nested;
    nested["inner"] = "text";
    nested["list"] = ZylEngine::Tools::ValueList{1, "two", 3.5};
    nested["bytes"] = bufferOf(33);
    ValueMap empty;
    ValueMap mixed;
    mixed["empty"] = empty;
    mixed["nested"] = nested;
    mixed["schl\xc3\xbcssel"] = "\xe5\x90\x8d\xe5\x89\x8d";
    mixed["\xe5\x90\x8d"] = std::string(200, 'x');
    mixed["flag"] = true;
    mixed["none"] = ZylEngine::Tools::Variant();
    ValueMap large;
    for (int i = 0; i < 700; ++i) // text runs across many blocks, the ends falling inside texts
        large[std::to_string(1000 + i)] = std::string(static_cast<size_t>(300 + i), static_cast<char>('a' + i % 26));
    large["t_long"] = std::string(70 * 1024, 't'); // long text and byte block: sent from where they lie
    large["u_block"] = bufferOf(300 * 1024);
    large["v_nested"] = nested;
    large["w_short"] = "s";
    ValueMap longKey;
    longKey[std::string(300, 'k')] = "a text under a long key";
    struct Case {
        const char* what;
        const ValueMap& values;
    };
    const Case cases[] = {{"empty map", empty}, {"nested, lists, buffers, non-ASCII keys", mixed},
                          {"many blocks", large}, {"long key", longKey}};
    for (const Case& c : cases) {
        for (const auto mode : {NetSocket::WriteMode::Blocking, NetSocket::WriteMode::Queued}) {
            SCOPED_TRACE(std::string(c.what) + (mode == NetSocket::WriteMode::Queued ? ", queued" : ", waiting"));
            FramePair pair;
            pair.socket->setWriteMode(mode);
            const std::string expected = frameOf("Game.State", c.values);
            std::string received;
            std::thread drain([&] { received = receiveExactly(pair.peer, expected.size(), 10000); });
            EXPECT_EQ(pair.writer->write("Game.State", c.values), static_cast<int>(expected.size() - 4));
            EXPECT_TRUE(pair.socket->flush(10000));
            drain.join();
            EXPECT_EQ(received.size(), expected.size());
            EXPECT_TRUE(received == expected);
        }
    }
}

TEST(Framing, FramesThatCannotBeWrittenSendNothing)
{
    TestCore env;
    FramePair pair;
    pair.socket->setWriteMode(NetSocket::WriteMode::Blocking);
    ValueMap values;
    for (int i = 0; i < 400; ++i)
        values[std::to_string(1000 + i)] = std::string(1000, 'a');
    values["z"].setVector4(ZylEngine::Math::Vector4(1, 2, 3, 4)); // the last entry has no binary form
    EXPECT_THROW(pair.writer->write("Game.State", values), ZylEngine::Exception);
    ValueMap small;
    small["n"] = 1;
    EXPECT_EQ(pair.writer->write("Game.Next", small), static_cast<int>(frameOf("Game.Next", small).size() - 4));
    EXPECT_EQ(hexBytes(receiveFor(pair.peer, 200)), hexBytes(frameOf("Game.Next", small)));

    // A frame is encoded once, before any of it is sent: an object whose bytes change from one
    // writing to the next, or that fails only when written again, still goes out as one whole
    // frame of what it wrote, and the connection goes on.
    struct Changing {
        const char* what;
        ZylEngine::Tools::RefPointer<ZylEngine::Base::Serializable> object;
        const char* lastByte;
    };
    using ObjectPointer = ZylEngine::Tools::RefPointer<ZylEngine::Base::Serializable>;
    const Changing changingCases[] = {{"growing", ObjectPointer(new GrowingObject), "g"},
                                      {"failing when written again", ObjectPointer(new FailingObject), "f"}};
    for (const Changing& c : changingCases) {
        SCOPED_TRACE(c.what);
        FramePair other;
        other.socket->setWriteMode(NetSocket::WriteMode::Blocking);
        std::string received;
        std::thread drain([&] { received = receiveFor(other.peer, 1000, 1 << 22); });
        ValueMap changing = values;
        changing["z"] = c.object.get();
        const int written = other.writer->write("Game.State", changing);
        drain.join();
        EXPECT_GT(written, 0);
        EXPECT_TRUE(other.socket->isOpen());
        ASSERT_EQ(received.size(), static_cast<size_t>(written) + 4);
        EXPECT_EQ(hexBytes(received.substr(0, 4)), hexBytes(u32(static_cast<uint32_t>(written))));
        EXPECT_EQ(received.substr(received.size() - 5), u32(1) + c.lastByte); // what its one writing wrote
    }
}

// A frame written while another is being written on the same thread (by a value of the outer
// one) leaves both frames whole.
TEST(Framing, WritesInsideAWriteKeepBothFrames)
{
    FramePair outer, inner;
    outer.socket->setWriteMode(NetSocket::WriteMode::Blocking);
    inner.socket->setWriteMode(NetSocket::WriteMode::Blocking);
    ValueMap innerValues;
    innerValues["n"] = std::string(2000, 'n');
    ValueMap outerValues;
    for (int i = 0; i < 300; ++i)
        outerValues[std::to_string(1000 + i)] = std::string(1000, static_cast<char>('a' + i % 26));
    ZylEngine::Tools::RefPointer<SendingObject> sending(new SendingObject(*inner.writer, innerValues));
    outerValues["z"] = static_cast<ZylEngine::Base::Serializable*>(sending.get()); // written last
    const std::string expected = frameOf("Game.Outer", outerValues);
    const std::string innerFrame = frameOf("Game.Inner", innerValues);
    EXPECT_EQ(receiveFor(inner.peer, 200), innerFrame); // written once by the encoding above
    std::string received;
    std::thread drain([&] { received = receiveExactly(outer.peer, expected.size(), 10000); });
    EXPECT_EQ(outer.writer->write("Game.Outer", outerValues), static_cast<int>(expected.size() - 4));
    drain.join();
    EXPECT_TRUE(received == expected);
    EXPECT_EQ(receiveFor(inner.peer, 200), innerFrame); // written once, while the outer frame was encoded
}
