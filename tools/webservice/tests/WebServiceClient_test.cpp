// The web site stand-in, seeded with the seed our build writes, read through the networking
// library's web-service client and the engine's JSON reader: every query, the pictures, an upload
// and an unshare, and what the client makes of the stand-in's faults.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylNetworking/WebServiceConnection.h"
#include "StandIn.h"
#include "TestCertificates.h"

using ZylEngine::Tools::ValueMap;
using ZylNetworking::WebServiceConnection;

namespace {

namespace fs = std::filesystem;

// Reads in binary mode, because the tests compare the result byte for byte with what the site
// sends. A file that cannot be opened gives an empty string, not an error, so a wrong path shows
// up only in the caller's comparison or parse.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies the body by its size and not up to a zero byte, since pictures come through here as well
// as text. A failed request leaves as an exception, which the tests for unsharing and for faults
// count on.
std::string fetch(const std::string& url)
{
    ZylEngine::IO::MemoryStream stream;
    WebServiceConnection::getStream(stream, url, 80);
    return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
}

// The caller names the codec; nothing here detects the format. EveryQueryReadsThroughTheClient
// therefore looks at the first bytes of an avatar before it calls this.
ZylGraphics::Image decode(const std::string& bytes, const std::string& codec)
{
    ZylEngine::IO::MemoryStream stream(bytes.data(), static_cast<long>(bytes.size()));
    ZylGraphics::Image image;
    image.read(stream, codec);
    return image;
}

// Makes a plain grey JPEG of the given size: three bytes per pixel, each 0x80, so 256 by 256 takes
// 196608 bytes. The cast comes first so that the whole product is computed as size_t and not as
// int.
std::string encode(int width, int height)
{
    ZylGraphics::Image image;
    std::string pixels(static_cast<size_t>(width) * height * 3, '\x80');
    image.setData(pixels.data(), width, height, 1, ZylGraphics::PixelFormat::RGB8);
    ZylEngine::IO::MemoryStream stream;
    image.write(stream, "jpg");
    return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
}

// Callers pass temporaries such as the result of encode(256, 256), which are gone before the
// request is sent, so the buffer has to hold bytes of its own.
ZylEngine::Tools::RefPointer<ZylEngine::Tools::Buffer> buffer(const std::string& bytes)
{
    ZylEngine::Tools::RefPointer<ZylEngine::Tools::Buffer> out(new ZylEngine::Tools::Buffer());
    out->setCopy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
    return out;
}

// Every table runs once over "http://" and once over "https://" (the stand-in serving a
// certificate of a throw-away authority the client is given): the same answers, the same errors.
class WebServiceStandIn : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { sCertificates = std::make_unique<NetTest::TestCertificates>(); }
    static void TearDownTestSuite() { sCertificates.reset(); }

    void SetUp() override
    {
        ZylGraphics::registerImageCodecs();
        // The process ID keeps test programs that run at the same time apart. Tests within one
        // process share the name, so the folder is emptied first and each test starts with a new
        // database.
        mFolder = fs::temp_directory_path() / ("zyl_standin_" + std::to_string(::getpid()));
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        ZylEngine::Tools::readValueMapFromJSON(readFile(fs::path(SERKALA_WEBSERVICE_SEED_DIR) / "seed.json"), mSeed);
        // GetParam() is a C string; without the std::string the comparison would be between
        // pointers.
        const bool secure = std::string(GetParam()) == "https";
        // Certificates are required only for the https run; over http the test goes on even if
        // they could not be made.
        ASSERT_TRUE(!secure || sCertificates->ok()) << sCertificates->path("openssl.log");
        // The setting is static and outlives a test, so it is set for both schemes and put back in
        // TearDown.
        WebServiceConnection::setCAFile(secure ? sCertificates->path("ca.pem") : "");
        mSite = std::make_unique<StandIn>(SERKALA_PYTHON, SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR,
                                          (mFolder / "site.db").string(),
                                          secure ? sCertificates->path("server.pem") : "",
                                          secure ? sCertificates->path("server.key") : "");
        // The StandIn constructor waits for the child's first line, so a filled address means the
        // server has announced itself. If the interpreter cannot be started, the child exits, the
        // pipe closes without a line and the address stays empty.
        ASSERT_FALSE(mSite->address().empty()) << mSite->firstLine();
    }
    void TearDown() override
    {
        // Stops the child and waits for its end before the folder with its database is removed.
        mSite.reset();
        WebServiceConnection::setCAFile("");
        fs::remove_all(mFolder);
    }

    static std::unique_ptr<NetTest::TestCertificates> sCertificates;

    // Returns the token of the first seeded account with this user ID, or an empty string if there
    // is none. The token is raw, so callers encode it before it goes into a URL.
    std::string tokenOf(int user) const
    {
        for (const auto& account : mSeed.at("accounts").getList())
            if (account.getMap().at("user-id").getAsInteger() == user)
                return account.getMap().at("token").getAsString();
        return "";
    }

    fs::path mFolder;
    ValueMap mSeed;
    std::unique_ptr<StandIn> mSite;
};

std::unique_ptr<NetTest::TestCertificates> WebServiceStandIn::sCertificates;

// The value serves twice: SetUp picks the certificates by it, and the first test expects it as the
// scheme of the announced address.
INSTANTIATE_TEST_SUITE_P(Schemes, WebServiceStandIn, ::testing::Values("http", "https"));

TEST_P(WebServiceStandIn, EveryQueryReadsThroughTheClient)
{
    ASSERT_EQ(mSite->firstLine().rfind(std::string("listening on ") + GetParam() + "://127.0.0.1:", 0), 0u);
    const fs::path seed = SERKALA_WEBSERVICE_SEED_DIR;

    for (const auto& entry : mSeed.at("accounts").getList()) {
        const ValueMap& account = entry.getMap();
        ValueMap answer;
        // api() puts its argument at the end of the URL, right after "&query=", so further
        // parameters can follow the query name in the same string.
        WebServiceConnection::getVars(
            answer, mSite->api("verify-token&link-token=") + WebServiceConnection::urlEncode(account.at("token").getAsString()),
            80);
        EXPECT_TRUE(answer["success"].getAsBool());
        EXPECT_EQ(answer["user-id"].getAsInteger(), account.at("user-id").getAsInteger());
        EXPECT_EQ(answer["user-name"].getAsString(), account.at("name").getAsString());
        // Avatars: PNG or JPEG, or the site's default picture.
        const std::string avatar = fetch(mSite->address() + "/viewavatar.php?userid=" +
                                         std::to_string(account.at("user-id").getAsInteger()));
        // rfind with position 0 only tests the start of the string. The hex escape ends after 89
        // because P is not a hex digit.
        const bool png = avatar.rfind("\x89PNG", 0) == 0;
        EXPECT_EQ(decode(avatar, png ? "png" : "jpg").getWidth(), 64);
    }

    ValueMap list;
    WebServiceConnection::getVars(list, mSite->api("list-new-characters&link-token=&version=1"), 80);
    ASSERT_TRUE(list["success"].getAsBool());
    // Refers into list, which must stay alive and unchanged while this is used.
    const auto& characters = list["characters"].getList();
    ASSERT_EQ(characters.size(), mSeed.at("characters").getList().size());
    EXPECT_EQ(list["users"].getMap().at("12").getAsString(), "Tovan Rell");
    for (const auto& entry : mSeed.at("characters").getList()) {
        const ValueMap& character = entry.getMap();
        // Starts with "&" so that it can be appended to any api() address, for example
        // "&user-id=12&character-id=1".
        const std::string ids = "&user-id=" + std::to_string(character.at("user-id").getAsInteger()) +
                                "&character-id=" + std::to_string(character.at("character-id").getAsInteger());
        const std::string text = fetch(mSite->api("get-character-data") + ids);
        // The raw text must equal the seed file exactly; the same address is then read again as
        // JSON to check single values.
        EXPECT_EQ(text, readFile(seed / character.at("data").getAsString()));
        ValueMap data;
        WebServiceConnection::getVars(data, mSite->api("get-character-data") + ids, 80);
        EXPECT_EQ(data["template-id"].getAsString(), "player.simulationobject.json");
        EXPECT_EQ(data["values"].getMap().at("character.name").getAsString(),
                  character.at("fields").getMap().at("name").getAsString());
        const ZylGraphics::Image thumbnail = decode(fetch(mSite->api("get-character-thumbnail") + ids), "jpg");
        EXPECT_EQ(thumbnail.getWidth(), 256);
        EXPECT_EQ(thumbnail.getHeight(), 256);
    }

    const std::string token = WebServiceConnection::urlEncode(tokenOf(12));
    // Each of these lists must hold something for user 12, so a change of the seed that empties
    // one of them fails here.
    for (const char* query : {"list-random-characters", "list-friend-characters", "list-my-characters"}) {
        ValueMap answer;
        WebServiceConnection::getVars(answer, mSite->api(query) + "&link-token=" + token + "&version=1", 80);
        EXPECT_TRUE(answer["success"].getAsBool()) << query;
        EXPECT_FALSE(answer["characters"].getList().empty()) << query;
    }

    ValueMap updates;
    WebServiceConnection::getVars(updates,
                                  mSite->api("get-application-updates&channels=application-data,application-version,"
                                             "application-about,patron-supporters,development-team,small-news-slides"),
                                  80);
    ASSERT_TRUE(updates["success"].getAsBool());
    const ValueMap& channels = updates["channels"].getMap();
    EXPECT_EQ(channels.size(), 6u);
    // The archive test at the end expects the same version, so both literals change together.
    EXPECT_EQ(channels.at("application-version").getMap().at("current-version").getAsString(), "0.7.6");
    for (const char* channel : {"small-news-slides", "application-about"})
        for (const auto& slide : channels.at(channel).getMap().at("slides").getList()) {
            // The last three characters of the cache ID name the codec: an ID ending in ".jpg"
            // gives "jpg", but ".jpeg" would give "peg". An ID shorter than three characters makes
            // substr throw.
            const std::string cacheID = slide.getMap().at("cache-id").getAsString();
            const ZylGraphics::Image image =
                decode(fetch(slide.getMap().at("image-url").getAsString()), cacheID.substr(cacheID.size() - 3));
            EXPECT_GT(image.getWidth(), 500) << cacheID;
        }
}

TEST_P(WebServiceStandIn, UploadThenUnshare)
{
    const std::string token = WebServiceConnection::urlEncode(tokenOf(7));
    const std::string characterText =
        readFile(fs::path(SERKALA_WEBSERVICE_SEED_DIR) /
                 mSeed.at("characters").getList().front().getMap().at("data").getAsString());
    WebServiceConnection::Fields fields{{"name", "Asha"}, {"favorite-color", "BF00FF"}, {"character-version", "1"}};
    WebServiceConnection::Files files{{"character-data", buffer(characterText)},
                                      {"thumbnail-image", buffer(encode(256, 256))},
                                      {"character-image", buffer(encode(512, 1024))}};
    // The token and the query name travel in the URL, the fields and files in the body.
    const std::string upload = mSite->address() +
                               "/api.php?application-id=serkala-character-demo&api-version=v1&link-token=" + token +
                               "&query=upload-character";
    ValueMap answer;
    WebServiceConnection::postVars(answer, upload, fields, files, 80);
    ASSERT_TRUE(answer["success"].getAsBool());
    const std::string ids = "&user-id=7&character-id=" + std::to_string(answer["character-id"].getAsInteger());
    EXPECT_EQ(fetch(mSite->api("get-character-data") + ids), characterText);
    // The site read the client's multipart body part by part.
    ValueMap records = mSite->control("{\"action\":\"requests\"}");
    // Points into records, so records must outlive it. The loop does not stop at a match, so the
    // last recorded POST is the one examined.
    const ValueMap* post = nullptr;
    for (const auto& record : records["requests"].getList())
        if (record.getMap().at("method").getAsString() == "POST")
            post = &record.getMap();
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->at("form").getMap().at("favorite-color").getAsString(), "BF00FF");
    const ValueMap& parts = post->at("files").getMap();
    EXPECT_EQ(parts.at("character-data").getMap().at("text").getAsString(), characterText);
    // Width and height of this picture differ (512 and 1024), so swapped dimensions would be
    // noticed.
    EXPECT_EQ(parts.at("character-image").getMap().at("image").getMap().at("height").getAsInteger(), 1024);

    // A wrong picture size is the site's error answer, read as such.
    files["thumbnail-image"] = buffer(encode(128, 128));
    ValueMap refused;
    WebServiceConnection::postVars(refused, upload, fields, files, 80);
    EXPECT_FALSE(refused["success"].getAsBool());
    EXPECT_EQ(refused["error"].getMap().at("code").getAsInteger(), 400);

    ValueMap unshared;
    WebServiceConnection::getVars(unshared,
                                  mSite->api("unshare-character&link-token=") + token + "&character-id=" +
                                      std::to_string(answer["character-id"].getAsInteger()),
                                  80);
    EXPECT_TRUE(unshared["success"].getAsBool());
    // The same address delivered the character's text before the unshare, so the exception shows
    // that the character is gone.
    EXPECT_THROW(fetch(mSite->api("get-character-data") + ids), ZylEngine::Exception);
}

// Each fault of the stand-in reaches the client as an exception, never as an answer or a hang.
TEST_P(WebServiceStandIn, FaultsFailTheClient)
{
    // Keeps the "stall" fault short: the client gives up after two seconds. The setting is static,
    // so the end of the test sets it again for later tests.
    WebServiceConnection::setTimeout(2.0);
    const std::string verify =
        mSite->api("verify-token&link-token=") + WebServiceConnection::urlEncode(tokenOf(12));
    for (const char* fault : {"stall", "status-500", "garbage", "truncated", "not-json", "json-list", "huge-length"}) {
        // With a count of 1 the fault is used up by the next verify-token request. The first
        // getVars below must throw, and the second, to the same address, must succeed, which shows
        // that the failure leaves the client usable.
        mSite->control(std::string("{\"action\":\"fault\",\"query\":\"verify-token\",\"fault\":\"") + fault +
                       "\",\"count\":1}");
        ValueMap answer;
        EXPECT_THROW(WebServiceConnection::getVars(answer, verify, 80), ZylEngine::Exception) << fault;
        // A fresh map, so that nothing left from the failed request can satisfy the check.
        ValueMap after;
        WebServiceConnection::getVars(after, verify, 80);
        EXPECT_EQ(after["user-id"].getAsInteger(), 12) << fault;
    }
    mSite->control("{\"action\":\"fault\",\"query\":\"get-character-thumbnail\",\"fault\":\"wrong-image\"}");
    // Fetch and decode both stand inside the check, so an exception from either one satisfies it.
    EXPECT_THROW(decode(fetch(mSite->api("get-character-thumbnail&user-id=12&character-id=1")), "jpg"),
                 ZylEngine::Exception);
    WebServiceConnection::setTimeout(30.0);
}

// The program's archive carries the six channels for a start without the web site: no slides
// (they need the site), a version without an update notice, the team and the supporters.
TEST(WebServiceArchive, CarriesTheLiveDataCopies)
{
    ZylEngine::IO::Archiver archive("archive", SERKALA_MEDIA_ARCHIVE, true);
    archive.initialize();
    std::map<std::string, ValueMap> channels;
    for (const char* name : {"application-data", "application-version", "application-about", "patron-supporters",
                             "development-team", "small-news-slides"}) {
        ZylEngine::Tools::RefPointer<ZylEngine::Base::Stream> stream(
            archive.readFile(std::string("applicationdata/") + name + ".json"));
        // The string gets its full size first, because readData writes straight into its memory.
        std::string text(static_cast<size_t>(stream->getSize()), '\0');
        stream->readData(text.data(), static_cast<long>(text.size()));
        ZylEngine::Tools::readValueMapFromJSON(text, channels[name]);
    }
    EXPECT_EQ(channels["application-version"]["current-version"].getAsString(), "0.7.6");
    EXPECT_TRUE(channels["small-news-slides"]["slides"].getList().empty());
    EXPECT_TRUE(channels["application-about"]["slides"].getList().empty());
    // Only the type is checked, so a section may be an empty list but may not be missing or of
    // another kind.
    for (const char* section : {"halvern-developers", "contributing-developers", "past-contributions", "moderators",
                                "aspiring-developers", "software-libraries"})
        EXPECT_EQ(channels["development-team"][section].getType(), ZylEngine::Tools::Variant::ValueType::List)
            << section;
    // Without this check an empty map would pass, since the loop below would have nothing to look
    // at.
    ASSERT_FALSE(channels["patron-supporters"].empty());
    for (const auto& [key, group] : channels["patron-supporters"])
        EXPECT_FALSE(group.getMap().at("patrons").getList().empty()) << key;
}

} // namespace
