// Picture downloads: the size checks before decoding, and the three picture tasks.
#include "SerkalaCharacterDemo/ImageDownloads.h"

#include <algorithm>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylNetworking/WebServiceConnection.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// ---- limits

long Pictures::LimitedStream::writeData(const void* data, long count)
{
    // Mended: a picture body of any size the client accepts was taken whole and decoded.
    if (count > 0 && getSize() + count > MaxBytes)
        throw ZylEngine::Exception("The picture is larger than " + std::to_string(MaxBytes) + " bytes");
    // A body of exactly MaxBytes passes; the first block that would go past it throws before being
    // stored, so fetch stops without holding more than the limit.
    return MemoryStream::writeData(data, count);
}

namespace {

// Reads the most significant byte first: the bytes 01 2c give 1 * 256 + 44 = 300. Callers check
// beforehand that the bytes exist, and ask for four at most, which fills the unsigned value.
unsigned bigEndian(const unsigned char* p, int bytes)
{
    unsigned value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

bool pngSize(const unsigned char* p, size_t size, int& width, int& height)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length test must stay first: the signature, the chunk name at 12 to 15 and the two sizes
    // at 16 to 23 are all read without further checks.
    if (size < 24 || std::equal(signature, signature + 8, p) == false || std::string(reinterpret_cast<const char*>(p + 12), 4) != "IHDR")
        return false;
    const unsigned w = bigEndian(p + 16, 4), h = bigEndian(p + 20, 4);
    // Larger values would not fit the int results. A false here sends readSize on to jpegSize,
    // which refuses the PNG signature, so check reports an unknown format.
    if (w > 0x7fffffffu || h > 0x7fffffffu)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Walks the segments from marker to marker until a frame header gives the size; nothing is
// decoded. Data that ends or breaks the pattern before then gives false.
bool jpegSize(const unsigned char* p, size_t size, int& width, int& height)
{
    if (size < 4 || p[0] != 0xff || p[1] != 0xd8)
        return false;
    size_t i = 2;
    while (i + 1 < size) {
        if (p[i] != 0xff)
            return false;
        // A marker may be preceded by any number of ff fill bytes, so all of them are skipped
        // before the marker byte is taken.
        while (i < size && p[i] == 0xff)
            ++i;
        if (i >= size)
            return false;
        const unsigned char marker = p[i++];
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue;
        if (marker == 0xd9 || i + 2 > size)
            return false;
        const size_t length = bigEndian(p + i, 2);
        if (length < 2)
            return false;
        // The frame headers are c0 to cf, except c4, c8 and cc, which share the range but carry no
        // picture size.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 7 || i + 7 > size)
                return false;
            // From i come two length bytes and one precision byte, then the height before the
            // width, hence offsets 3 and 5 and the need for seven bytes.
            height = static_cast<int>(bigEndian(p + i + 3, 2));
            width = static_cast<int>(bigEndian(p + i + 5, 2));
            return true;
        }
        // The length counts its own two bytes, so this lands on the next marker. With ff d8 ff e0
        // 00 10 the length 16 stands at 4, and the next marker is expected at 20. The refusal of
        // lengths below 2 keeps the walk moving forward.
        i += length;
    }
    return false;
}

} // namespace

bool Pictures::readSize(const char* data, size_t size, int& width, int& height)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // The null test comes first because both readers dereference the pointer at once.
    return data && (pngSize(p, size, width, height) || jpegSize(p, size, width, height));
}

void Pictures::check(const char* data, size_t size)
{
    // Mended: a picture's header could declare any size and the decoder made room for it.
    if (size > static_cast<size_t>(MaxBytes))
        throw ZylEngine::Exception("The picture is larger than " + std::to_string(MaxBytes) + " bytes");
    // Both stay 0 unless a reader succeeds. A header that itself declares 0 gets through readSize
    // and is refused by the range test below.
    int width = 0, height = 0;
    if (!readSize(data, size, width, height))
        throw ZylEngine::Exception("The picture is neither PNG nor JPEG");
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide)
        throw ZylEngine::Exception("The picture's size " + std::to_string(width) + " x " + std::to_string(height) +
                                   " is outside 1 to " + std::to_string(MaxSide) + " pixels a side");
}

void Pictures::fetch(LimitedStream& stream, const std::string& address)
{
    ZylNetworking::WebServiceConnection::getStream(stream, address, 80);
}

void Pictures::decodePNGOrJPEG(const ZylEngine::IO::MemoryStream& stream, ZylGraphics::Image& image)
{
    // The check has to come before any read, since the decoder makes room for whatever size the
    // header declares.
    check(stream.getData(), static_cast<size_t>(stream.getSize()));
    try {
        stream.seek(0);
        image.read(stream, "png");
    } catch (...) {
        // The failed PNG attempt may have moved the stream, so it is rewound before the second
        // try. An exception from the JPEG attempt goes on to the caller.
        stream.seek(0);
        image.read(stream, "jpg");
    }
}

RefPointer<ZylGraphics::Texture> Pictures::makeTexture(ZylGraphics::Image* image, bool defaultUsage)
{
    // The cast to a reference throws if the service is of another type, while the pointer cast
    // below gives null and is tested.
    auto& resources =
        dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
    RefPointer<ZylGraphics::Texture> texture(
        dynamic_cast<ZylGraphics::Texture*>(resources.createResource(ZylGraphics::Texture::getClassNameStatic(), "")));
    if (!texture)
        throw ZylEngine::Exception("The resource manager made no texture");
    // A null image is allowed and gives a texture with nothing uploaded.
    if (image)
        texture->upload(*image, defaultUsage);
    return texture;
}

std::string avatarAddress(const std::string& site, int32_t userID)
{
    return site + "/viewavatar.php?userid=" + std::to_string(userID);
}

namespace {

// The shared work of the two download tasks: fetched, checked and decoded; false on any failure.
bool downloadInto(const std::string& address, ZylGraphics::Image& image) noexcept
{
    try {
        Pictures::LimitedStream stream;
        Pictures::fetch(stream, address);
        Pictures::decodePNGOrJPEG(stream, image);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// ---- DownloadImageTask

DownloadImageTask::DownloadImageTask(ZylGraphics::Texture* target, const std::string& address,
                                     const std::string& replyMessage, const ValueMap& replyValues)
    : WebRequestTask(replyMessage, replyValues), mTarget(target), mAddress(address)
{
}

DownloadImageTask::~DownloadImageTask() = default;

void DownloadImageTask::run()
{
    // Only the picture is prepared here; the target texture is not touched until cleanup.
    mSuccess = downloadInto(mAddress, mImage);
}

void DownloadImageTask::cleanup()
{
    if (!mSuccess || !mTarget)
        return;
    // Set only once upload has returned, so an upload that throws inside guarded sends no reply.
    bool filled = false;
    guarded([&] {
        mTarget->upload(mImage, false);
        filled = true;
    });
    if (!filled)
        return;
    // Stored as the RefCounted base, the form in which receivers test and cast the value back.
    mReplyValues["texture"] = Variant(static_cast<ZylEngine::Base::RefCounted*>(mTarget.get()));
    broadcastReply();
}

// ---- DownloadWidgetImageTask

DownloadWidgetImageTask::DownloadWidgetImageTask(ZylGUI::ImageWidget* widget, const std::string& address)
    : WebRequestTask("", ValueMap()), mWidget(widget), mAddress(address)
{
}

DownloadWidgetImageTask::~DownloadWidgetImageTask() = default;

void DownloadWidgetImageTask::run()
{
    mSuccess = downloadInto(mAddress, mImage);
}

void DownloadWidgetImageTask::cleanup()
{
    if (!mSuccess || !mWidget)
        return;
    // The temporary RefPointer lives to the end of the whole expression, so the texture exists
    // throughout the setImage call.
    guarded([&] { mWidget->setImage(Pictures::makeTexture(&mImage, false).get()); });
}

// ---- GetUserThumbnailTask

GetUserThumbnailTask::GetUserThumbnailTask(int32_t userID, const std::string& replyMessage, const ValueMap& replyValues)
    : WebRequestTask(replyMessage, replyValues), mUserID(userID)
{
}

GetUserThumbnailTask::~GetUserThumbnailTask() = default;

void GetUserThumbnailTask::run()
{
    // Mended: a failed fetch was left to the pool, and an exception other than the engine's
    // ended the program; the fetch's failure is logged here, a picture that does not decode
    // is dropped without a word.
    Pictures::LimitedStream stream;
    bool fetched = false;
    guarded([&] {
        Pictures::fetch(stream, avatarAddress(mSiteAddress, mUserID));
        fetched = true;
    });
    if (!fetched)
        return;
    try {
        RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
        Pictures::decodePNGOrJPEG(stream, *image);
        // Assigned only after decoding has succeeded, so mImage does not receive a half-read
        // picture.
        mImage = image;
        mSuccess = true;
    } catch (...) {
        mSuccess = false;
    }
}

// Unlike the other two tasks, this one replies after a failure too, with a null image:
// UserAvatars::receive needs an answer to take the user off the awaited list.
void GetUserThumbnailTask::cleanup()
{
    if (mReplyMessage.empty())
        return;
    setThumbnailReply(mSuccess ? mImage.get() : nullptr, mUserID);
    // setThumbnailReply gets a bare pointer, so the task's reference is given up only after that
    // call.
    mImage.release();
    broadcastReply();
}

// ---- UserAvatars

void UserAvatars::request(int32_t userID)
{
    // A failed avatar has an entry too, holding null, so it is not requested again until clear.
    if (mAwaited.count(userID) || mAvatars.count(userID))
        return;
    // Marked before queueing, so a second request for the same user starts no second download.
    mAwaited.insert(userID);
    (new GetUserThumbnailTask(userID, mReplyMessage, {}))->queue();
}

int32_t UserAvatars::receive(const ValueMap& values)
{
    const int32_t user = ZylEngine::Tools::getValueFromMap(values, "user-id", Variant(0)).getAsInteger();
    const Variant& thumbnail = ZylEngine::Tools::getValueFromMap(values, "thumbnail", Variant());
    // A value that is no texture becomes null instead of being cast blindly.
    auto* texture = thumbnail.isRefCounted() ? dynamic_cast<ZylGraphics::Texture*>(thumbnail.getRefCounted()) : nullptr;
    const bool success = ZylEngine::Tools::getValueFromMap(values, "success", Variant(false)).getAsBool();
    mAwaited.erase(user);
    mAvatars[user] = success ? texture : nullptr;
    return user;
}

// Null means either that no reply has come or that the download failed. The map keeps the
// reference; the caller only borrows the pointer.
ZylGraphics::Texture* UserAvatars::find(int32_t userID) const
{
    const auto found = mAvatars.find(userID);
    return found == mAvatars.end() ? nullptr : found->second.get();
}

void UserAvatars::clear()
{
    // Forgetting both sets also forgets the failures, so every user can be requested afresh.
    mAwaited.clear();
    mAvatars.clear();
}

} // namespace SerkalaCharacterDemo
