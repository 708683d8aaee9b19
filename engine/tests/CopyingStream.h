#pragma once

#include <string>

#include "ZylEngine/IO/MemoryStream.h"

/// The same bytes behind a stream that keeps no block in memory: every read copies and nothing
/// is handed out in place, so readers take their ordinary path.
class CopyingStream : public ZylEngine::Base::Stream {
public:
    CopyingStream(const void* data, long size) : mInner(data, size) {}
    explicit CopyingStream(const std::string& bytes) : CopyingStream(bytes.data(), static_cast<long>(bytes.size())) {}
    long writeData(const void* data, long count) override { return mInner.writeData(data, count); }
    long readData(void* data, long count) const override { return mInner.readData(data, count); }
    void seek(long position) const override { mInner.seek(position); }
    long getPosition() const override { return mInner.getPosition(); }
    long getSize() const override { return mInner.getSize(); }
    bool getEndOfStream() const override { return mInner.getEndOfStream(); }

private:
    ZylEngine::IO::MemoryStream mInner;
};
