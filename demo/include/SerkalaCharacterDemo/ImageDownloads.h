// Pictures fetched by address: fetched and decoded on a worker, made textures or shown on the
// main thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "SerkalaCharacterDemo/WebRequests.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGUI {
class ImageWidget;
}

namespace SerkalaCharacterDemo {

/// Limits on pictures from the web site, checked before anything is decoded.
namespace Pictures {

constexpr long MaxBytes = 16L * 1024 * 1024;
constexpr int MaxSide = 4096;

/// A memory stream that refuses (throws) once more than MaxBytes are written to it, so a large
/// body stops while it arrives.
class LimitedStream : public ZylEngine::IO::MemoryStream {
public:
    long writeData(const void* data, long count) override;
};

/// Width and height from a PNG or JPEG header; false when the bytes are neither or the header is
/// cut short.
bool readSize(const char* data, size_t size, int& width, int& height);
/// Throws the engine's exception unless the bytes are a PNG or JPEG picture of at most
/// MaxSide x MaxSide pixels and MaxBytes bytes.
void check(const char* data, size_t size);
/// The address's body, at most MaxBytes.
void fetch(LimitedStream& stream, const std::string& address);
/// Checks the stream's bytes, then decodes them: as PNG first, then as JPEG when the PNG decode
/// throws. Throws when neither works.
void decodePNGOrJPEG(const ZylEngine::IO::MemoryStream& stream, ZylGraphics::Image& image);
/// A new texture of the resource manager (main thread), filled from the image when one is given.
ZylEngine::Tools::RefPointer<ZylGraphics::Texture> makeTexture(ZylGraphics::Image* image, bool defaultUsage);

} // namespace Pictures

/// The avatar address of a web user: site + "/viewavatar.php?userid=" + the id.
std::string avatarAddress(const std::string& site, int32_t userID);

/// Fills a texture the caller holds with the picture at an address; after a success (only),
/// broadcasts the reply with "texture". A failure changes nothing and says nothing.
class DownloadImageTask : public WebRequestTask {
public:
    DownloadImageTask(ZylGraphics::Texture* target, const std::string& address, const std::string& replyMessage,
                      const ZylEngine::Tools::ValueMap& replyValues);
    ~DownloadImageTask() override;
    void run() override;
    void cleanup() override;

private:
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mTarget;
    std::string mAddress;
    ZylGraphics::Image mImage;
};

/// Shows the picture at an address in an image widget; a failure leaves the widget as it was.
class DownloadWidgetImageTask : public WebRequestTask {
public:
    DownloadWidgetImageTask(ZylGUI::ImageWidget* widget, const std::string& address);
    ~DownloadWidgetImageTask() override;
    void run() override;
    void cleanup() override;

private:
    ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget> mWidget;
    std::string mAddress;
    ZylGraphics::Image mImage;
};

/// A web user's avatar for the gallery; always answers "success", "thumbnail" (a new texture,
/// filled on success) and "user-id".
class GetUserThumbnailTask : public WebRequestTask {
public:
    GetUserThumbnailTask(int32_t userID, const std::string& replyMessage, const ZylEngine::Tools::ValueMap& replyValues);
    ~GetUserThumbnailTask() override;
    void run() override;
    void cleanup() override;

private:
    int32_t mUserID;
    ZylEngine::Tools::RefPointer<ZylGraphics::Image> mImage;
};

/// Web users' avatars, each asked for once: a user's avatar is not asked for again while its
/// answer is awaited or after it has come (a failure included). The gallery's player rows and the
/// About window's people take their pictures from it.
class UserAvatars {
public:
    /// The avatars' answers come as GetUserThumbnailTask replies under the message.
    explicit UserAvatars(const std::string& replyMessage) : mReplyMessage(replyMessage) {}

    /// Queues the user's avatar request unless it is awaited or has come.
    void request(int32_t userID);
    /// Takes a reply of the message in and returns the user it is for; a failed one is kept as no
    /// picture.
    int32_t receive(const ZylEngine::Tools::ValueMap& values);
    /// The user's avatar; null while it is awaited, after a failure and for a user never asked.
    ZylGraphics::Texture* find(int32_t userID) const;
    /// The users asked for so far.
    size_t getRequestCount() const { return mAwaited.size() + mAvatars.size(); }
    void clear();

private:
    std::string mReplyMessage;
    std::set<int32_t> mAwaited;
    std::map<int32_t, ZylEngine::Tools::RefPointer<ZylGraphics::Texture>> mAvatars;
};

} // namespace SerkalaCharacterDemo
