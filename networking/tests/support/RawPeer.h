#pragma once
// A plain TCP peer speaking the framed messages by hand (or not at all).

#include <string>

#include "ZylEngine/Tools/ValueMap.h"

namespace NetTest {

class RawPeer {
public:
    /// A receive buffer size (bytes) other than 0 is set before connecting: the kernel's own
    /// tuning would otherwise take many megabytes that a peer never reads.
    explicit RawPeer(int port, int receiveBuffer = 0);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return mFd >= 0; }
    int fd() const { return mFd; }
    void sendFrame(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void sendRaw(const std::string& bytes);
    /// Takes one complete frame off what has arrived, without waiting.
    bool nextFrame(std::string& name, ZylEngine::Tools::ValueMap& values);
    /// True once the server closed the connection.
    bool closedByServer();
    void halfClose();
    void close();

    static std::string frame(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    static std::string u32(uint32_t value);

private:
    void pull();
    int mFd = -1;
    std::string mPending;
    size_t mStart = 0; // where the next frame begins in mPending
    bool mClosed = false;
};

} // namespace NetTest
