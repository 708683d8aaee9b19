// The web API's request tasks and picture downloads, run by the program's own thread pool against
// the web site stand-in on a free port: what each task answers, what reaches the log, and what
// the stand-in's faults do to each of them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/ImageDownloads.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/WebRequests.h"
#include "WebProgram.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Texture.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// Each task built with this name is heard by the one listener added in SetUpTestSuite. A task
// built with "" sends no message at all, which the download test relies on.
const char* const Reply = "WebRequestsTest.Reply";

std::string readFile(const fs::path& path) { return WebProgram::readFile(path); }

/// The text as a JSON string.
std::string jsonString(const std::string& text)
{
    // Quotes and backslashes get a backslash in front, and CR and LF become two-character escapes
    // because JSON forbids raw line breaks inside a string. For example, a"b comes out as "a\"b"
    // with its outer quotes. Other control characters pass through unchanged, so the text must not
    // hold any.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

/// Every reply message, in order.
class Replies : public ZylEngine::Base::RefCounted {
public:
    // The map is copied, so a test can read it after the message has been delivered. The vector
    // has no lock, unlike the one in LogLines: it counts on being filled by the same thread that
    // reads it.
    void onMessage(const std::string&, const ValueMap& values) { received.push_back(values); }
    std::vector<ValueMap> received;
};

/// Every log line (workers write too).
class LogLines : public ZylEngine::Services::LogListener {
public:
    // Returns a copy made under the lock, so that a test can loop over it while a worker is still
    // appending.
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

protected:
    // Stores the level as a number, a space, then the message, so a test can match both at once:
    // "0 Error returned" is an Event line and "2 Exception" an Error line. The other three texts
    // are dropped.
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel level, const std::string&,
                    const std::string&, const std::string&) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(std::to_string(int(level)) + " " + message);
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

class WebRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        program = new WebProgram("serkala-web-requests");
        // Leaving here keeps app null, which is the sign SetUp uses to fail each test instead of
        // letting it run into null pointers.
        if (!program->started())
            return;
        app = program->app.get();
        site = program->site.get();
        seed = program->seed;
        replies = new Replies();
        // A dynamic_cast to a reference throws std::bad_cast if the service has another type, so a
        // mismatch shows up here and not in a later test.
        auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*app->getService("MessageService"));
        messages.addListener(Reply, new ZylEngine::Base::MemberFunctionMessageListener<Replies>(replies.get(),
                                                                                             &Replies::onMessage));
        logLines = new LogLines();
        dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).addListener(logLines.get());
    }
    static void TearDownTestSuite()
    {
        // The fixture gives up its own references while the program still exists. app and site
        // point at objects the program owns, so they are set to null once it is deleted.
        replies.release();
        logLines.release();
        delete program;
        program = nullptr;
        app = nullptr;
        site = nullptr;
    }
    void SetUp() override
    {
        // GTEST_FAIL returns from SetUp, and after a fatal failure there googletest skips the test
        // body, so the bodies may use app and site unchecked.
        if (!app)
            GTEST_FAIL() << "the program or its stand-in web site did not start (is DISPLAY set?)";
        replies->received.clear();
        logLines->clear();
        // Tests that count recorded requests or queue one-time answers depend on starting from
        // this reset, for instance the check that one task made exactly one request.
        site->control(R"({"action":"reset"})");
    }

    /// Queues the task and runs frames until its finish step has run.
    static void finish(WebRequestTask* task)
    {
        // Callers may pass a bare new task. This reference keeps it alive while the lambda below
        // asks for getComplete(), whatever references the queue drops meanwhile, and lets go of it
        // on return.
        RefPointer<WebRequestTask> held(task);
        task->queue();
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks. It also needs a function returning void, so finish() cannot hand back a result.
        ASSERT_TRUE(program->runUntil([&] { return task->getComplete(); }));
    }
    static void fault(const std::string& query, const std::string& fault, const std::string& extra = "")
    {
        // The extra text is a piece of JSON that starts with a comma, such as ,"code":42, giving
        // further members of the fault.
        program->fault(query, fault, extra);
    }
    static void answer(const std::string& query, const std::string& json)
    {
        // The json argument is spliced in without quotes, so it must be a complete JSON value. The
        // count of 1 asks for a single such answer, so later requests get the normal one again.
        site->control(R"({"action":"answer","count":1,"query":")" + query + R"(","json":)" + json + "}");
    }
    /// The targets of the requests the stand-in saw, in order.
    static std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        ValueMap records = site->control(R"({"action":"requests"})");
        for (const Variant& record : records["requests"].getList())
            out.push_back(record.getMap().at("target").getAsString());
        return out;
    }
    static std::string tokenOf(int user) { return program->tokenOf(user); }
    static bool logHas(const std::string& text)
    {
        // Looks for the text anywhere in a line, so it may start with the level number or leave it
        // out. The loop runs over a copy and holds no lock.
        for (const std::string& line : logLines->lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    static std::string host() { return WebSite::hostOf(site->address()); }
    static ZylGraphics::Texture* textureOf(const ValueMap& values, const char* key)
    {
        // Gives null in three cases: the key is missing, its value is no object, or the object is
        // not a Texture. The pointer takes no reference of its own, so use it while the message is
        // still kept.
        const auto found = values.find(key);
        return found == values.end() || !found->second.isRefCounted()
                   ? nullptr
                   : dynamic_cast<ZylGraphics::Texture*>(found->second.getRefCounted());
    }

    // The pointers are static because googletest makes a new fixture object for each test, while
    // the program must live through the whole suite.
    static inline WebProgram* program = nullptr;
    static inline ::SerkalaCharacterDemo::SerkalaCharacterDemo* app = nullptr;
    static inline StandIn* site = nullptr;
    static inline RefPointer<Replies> replies;
    static inline RefPointer<LogLines> logLines;
    static inline ValueMap seed;
};

TEST(WebApiTexts, AddressesEncodeEveryValueAndChannelsJoinOnce)
{
    // The fixed parameters come first, then the query, then the given pairs in the order they were
    // listed.
    EXPECT_EQ(WebApi::address("http://h:1", "get-character-data", {{"user-id", "12"}, {"character-id", "345"}}),
              "http://h:1/api.php?application-id=serkala-character-demo&api-version=v1&query=get-character-data"
              "&user-id=12&character-id=345");
    // A token with the characters that would change the request's parameters.
    EXPECT_EQ(WebApi::address("http://h", "list-my-characters", {{"link-token", "W:a b&query=x#y+%"}, {"version", "1"}}),
              "http://h/api.php?application-id=serkala-character-demo&api-version=v1&query=list-my-characters"
              "&link-token=W%3aa+b%26query%3dx%23y%2b%25&version=1");
    // The fourth argument holds pairs that go before the query, unlike the third, whose pairs
    // follow it.
    EXPECT_EQ(WebApi::address("http://h", "upload-character", {}, {{"link-token", "W:1"}}),
              "http://h/api.php?application-id=serkala-character-demo&api-version=v1&link-token=W%3a1"
              "&query=upload-character");

    EXPECT_EQ(WebApi::joinChannels({}), "");
    EXPECT_EQ(WebApi::joinChannels({"a"}), "a");
    // A repeated channel keeps its first place and later copies are dropped.
    EXPECT_EQ(WebApi::joinChannels({"a", "b", "a", "c"}), "a,b,c");

    // The port belongs to the host, while the scheme and everything from the path on are cut off.
    EXPECT_EQ(WebSite::hostOf("http://127.0.0.1:8421"), "127.0.0.1:8421");
    EXPECT_EQ(WebSite::hostOf("http://example.org/base?x"), "example.org");

    // The input is 11 characters plus 400 x, so it passes the limit. Each control character turns
    // into one space, hence two spaces for CR LF and one for \x01, and three dots are added after
    // the cut.
    const std::string cleaned = WebApi::loggable("line\r\nnext\x01" + std::string(400, 'x'));
    EXPECT_EQ(cleaned.size(), WebApi::MaxLoggedText + 3);
    EXPECT_EQ(cleaned.substr(0, 12), "line  next x");
    EXPECT_EQ(cleaned.substr(cleaned.size() - 3), "...");
    EXPECT_EQ(WebApi::loggable("short"), "short");
}

TEST(WebApiTexts, PicturesAreMeasuredBeforeDecoding)
{
    auto png = [](unsigned width, unsigned height) {
        // The length 16 has to be given because the bytes contain zeros, where a std::string made
        // from the plain literal would end.
        std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        // Width, then height, each as four bytes with the highest first: 4096 becomes 00 00 10 00.
        for (unsigned v : {width, height})
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += char((v >> shift) & 0xff);
        return bytes + std::string(8, '\0');
    };
    auto jpeg = [](unsigned width, unsigned height) {
        std::string bytes("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc0\x00\x11\x08", 13);
        // Here height comes before width, each in two bytes with the high one first, so jpeg(4096,
        // 4097) writes 10 01 and then 10 00.
        for (unsigned v : {height, width}) {
            bytes += char(v >> 8);
            bytes += char(v & 0xff);
        }
        return bytes + std::string(12, '\0');
    };
    struct Case {
        std::string bytes;
        bool accepted;
    };
    // The limit holds for each side and includes 4096: 4097 by 16 is refused although its area is
    // small. A side of zero, another format and data that ends before both sides are known are
    // refused too. The PNG cut to 20 bytes still has its width but has lost its height.
    const std::vector<Case> cases = {
        {png(64, 64), true},           {png(4096, 4096), true},  {png(4097, 16), false}, {png(16, 4097), false},
        {png(0, 10), false},           {jpeg(256, 256), true},   {jpeg(8192, 8192), false},
        {jpeg(4096, 4097), false},     {"GIF89a......", false},  {std::string("\xff\xd8\xff", 3), false},
        {png(64, 64).substr(0, 20), false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        bool accepted = true;
        // check() reports a refusal by throwing. Just the engine's own exception counts as one;
        // any other type would escape and fail the test.
        try {
            Pictures::check(cases[i].bytes.data(), cases[i].bytes.size());
        } catch (const ZylEngine::Exception&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, cases[i].accepted) << "case " << i;
    }

    Pictures::LimitedStream stream;
    const std::string block(1024 * 1024, 'x');
    // Sixteen blocks of 1 MiB fill the stream exactly to MaxBytes, 16777216 bytes, without an
    // exception. One more byte throws, and the size afterwards shows that it was not taken in.
    for (int i = 0; i < 16; ++i)
        stream.writeData(block.data(), long(block.size()));
    EXPECT_THROW(stream.writeData("y", 1), ZylEngine::Exception);
    EXPECT_EQ(stream.getSize(), Pictures::MaxBytes);
}

TEST_F(WebRequests, ApplicationUpdatesAnswerTheChannelsOnlyOnSuccess)
{
    // The caller's own values travel with the task and come back in the reply beside the result,
    // so "mine" must still be 7.
    finish(new GetApplicationUpdatesTask({"application-version", "small-news-slides"}, Reply, {{"mine", Variant(7)}}));
    ASSERT_EQ(replies->received.size(), 1u);
    const ValueMap& values = replies->received[0];
    EXPECT_EQ(values.at("mine").getAsInteger(), 7);
    const ValueMap& channels = values.at("channels").getMap();
    EXPECT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels.at("application-version").getMap().at("current-version").getAsString(), "0.7.6");
    ASSERT_EQ(targets().size(), 1u);
    EXPECT_NE(targets()[0].find("&query=get-application-updates&channels=application-version%2csmall-news-slides"),
              std::string::npos)
        << targets()[0];

    // A server error: one Event line with code and message, no reply.
    fault("get-application-updates", "error", R"(,"code":42,"message":"Gone fishing")");
    finish(new GetApplicationUpdatesTask({"application-version"}, Reply, {}));
    // Still the one reply from the first task, as the list has not been cleared since.
    EXPECT_EQ(replies->received.size(), 1u);
    EXPECT_TRUE(logHas("0 Error returned from " + host() + " API request.  Error Code: 42, Message: Gone fishing"));

    // An empty list sends an empty value.
    finish(new GetApplicationUpdatesTask({}, Reply, {}));
    EXPECT_NE(targets().back().find("&channels="), std::string::npos);
    // "&channels=" is ten characters long, so this shows that nothing follows the equals sign.
    EXPECT_EQ(targets().back().substr(targets().back().size() - 10), "&channels=");
}

TEST_F(WebRequests, ListsGiveTheOrderAndUsersAndFailuresAnEmptyList)
{
    // The caller passes a number under the key the task uses for its result. The reply must hold
    // the task's list there, so the result wins over the caller's value.
    finish(new ListNewCharactersTask("list-new-characters", "", Reply, {{"character-order", Variant(5)}}));
    ASSERT_EQ(replies->received.size(), 1u);
    const ValueList& order = replies->received[0].at("character-order").getList();
    ASSERT_GE(order.size(), 4u);
    // An entry is the user id, a dash and the character id: "12-1" is character 1 of user 12.
    EXPECT_EQ(order[0].getAsString(), "12-1");
    EXPECT_EQ(order[1].getAsString(), "12-2");
    EXPECT_EQ(order[2].getAsString(), "7-3");
    EXPECT_EQ(order[3].getAsString(), "12-4");
    EXPECT_EQ(replies->received[0].at("user-names").getMap().at("12").getAsString(), "Tovan Rell");

    // The token goes encoded; the own list answers the token's characters only.
    const std::string token = tokenOf(7);
    finish(new ListNewCharactersTask("list-my-characters", token, Reply, {}));
    ASSERT_EQ(replies->received.size(), 2u);
    for (const Variant& key : replies->received[1].at("character-order").getList())
        EXPECT_EQ(key.getAsString().substr(0, 2), "7-");
    EXPECT_NE(targets().back().find("&link-token=" + ZylNetworking::WebServiceConnection::urlEncode(token) +
                                    "&version=1"),
              std::string::npos);

    // A server error is thrown and logged at Error as the exception line; the reply still comes.
    finish(new ListNewCharactersTask("list-my-characters", "W:0:unknown", Reply, {}));
    ASSERT_EQ(replies->received.size(), 3u);
    EXPECT_TRUE(replies->received[2].at("character-order").getList().empty());
    EXPECT_TRUE(replies->received[2].at("user-names").getMap().empty());
    EXPECT_TRUE(logHas("2 Exception encoutered in " + host() + " API request. Message: Error returned from " + host() +
                       " API request.  Error Code: 401, Message: The link token is not valid."));

    // An entry without ids ends the list there; the ones before it stay.
    answer("list-new-characters", R"({"success":true,"characters":[{"user-id":3,"character-id":4},{"user-id":5},)"
                                  R"({"user-id":6,"character-id":7}],"users":{"3":"A"}})");
    finish(new ListNewCharactersTask("list-new-characters", "", Reply, {}));
    ASSERT_EQ(replies->received.size(), 4u);
    const ValueList& cut = replies->received[3].at("character-order").getList();
    // The second entry lacks a character-id, so the list stops after "3-4". The third entry is
    // complete but comes after the break and is lost as well.
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].getAsString(), "3-4");
}

TEST_F(WebRequests, ACharacterIsMadeOnlyFromAPlayerAnswer)
{
    // "gallery" must come through untouched, while the caller's false under "success" has to be
    // replaced by the task's own true.
    finish(new GetCharacterDataTask(12, 1, Reply, {{"gallery", Variant(std::string("mine"))}, {"success", Variant(false)}}));
    ASSERT_EQ(replies->received.size(), 1u);
    const ValueMap& values = replies->received[0];
    EXPECT_TRUE(values.at("success").getAsBool());
    EXPECT_EQ(values.at("gallery").getAsString(), "mine");
    EXPECT_EQ(values.at("user-id").getAsInteger(), 12);
    EXPECT_EQ(values.at("character-id").getAsInteger(), 1);
    auto* character = dynamic_cast<Serkala::SimulationObjectInstance*>(values.at("character").getRefCounted());
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->getValue("character.name").getAsString(), "Asha");
    // rfind with position 0 can match at the start alone, so this is a test for a prefix.
    EXPECT_EQ(app->getCharacterName(character).rfind("Asha da'", 0), 0u);

    // The seed's own text, changed one way each; every one drops like a failed answer.
    const std::string text = readFile(fs::path(SERKALA_WEBSERVICE_SEED_DIR) / "characters" / "12-1.character.json");
    ValueMap original;
    ZylEngine::Tools::readValueMapFromJSON(text, original);
    auto changed = [&](const std::function<void(ValueMap&)>& change) {
        // Works on a fresh copy each time, so the changes do not add up and each body differs from
        // the seed in one way.
        ValueMap map = original;
        change(map);
        std::string json;
        ZylEngine::Tools::writeValueMapToJSON(map, json, true);
        return json;
    };
    // Returns a reference into the map it is given, so an assignment through it changes that map
    // and not a copy.
    auto values_ = [](ValueMap& map) -> ValueMap& { return map["values"].getMap(); };
    // The label of each pair appears in the failure messages. Most bodies are the seed with one
    // change; the last three replace it altogether and cover error answers with and without a
    // success member.
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"foreign template", changed([](ValueMap& m) { m["template-id"] = Variant(std::string("door.simulationobject.json")); })},
        {"no values", changed([](ValueMap& m) { m.erase("values"); })},
        {"values a list", changed([](ValueMap& m) { m["values"] = Variant(ValueList{Variant(1)}); })},
        {"compositor outside", changed([&](ValueMap& m) {
             values_(m)["compositor.compositor"] = Variant(std::string("../../etc/body.compositor.json"));
         })},
        {"compositor not in the archive", changed([&](ValueMap& m) {
             values_(m)["compositor.parameters"] = Variant(std::string("characters/none/body.parameters.json"));
         })},
        {"unknown origin", changed([&](ValueMap& m) { values_(m)["character.origin"] = Variant(std::string("nowhere")); })},
        {"no scale", changed([&](ValueMap& m) { values_(m).erase("compositor.scale"); })},
        {"scale a text", changed([&](ValueMap& m) { values_(m)["compositor.scale"] = Variant(std::string("big")); })},
        {"an error body without success", R"({"error":{"code":1,"message":"x"}})"},
        {"failure", R"({"success":false,"error":{"code":9,"message":"No such character."}})"},
        {"failure without error", R"({"success":false})"},
    };
    for (const auto& [name, body] : hostile) {
        replies->received.clear();
        // The body is sent as escaped text under a JSON content type, so it reaches the task
        // character for character as built above.
        site->control(R"({"action":"answer","count":1,"query":"get-character-data","content-type":"application/json","text":)" +
                      jsonString(body) + "}");
        finish(new GetCharacterDataTask(12, 1, Reply, {}));
        ASSERT_EQ(replies->received.size(), 1u) << name;
        EXPECT_FALSE(replies->received[0].at("success").getAsBool()) << name;
        // The "character" key must be there even on failure, since at() would throw otherwise, but
        // it holds no object.
        EXPECT_FALSE(replies->received[0].at("character").isRefCounted()) << name;
        // One more frame after each refused answer, so that anything it left behind in the program
        // would show here.
        app->runFrame(1.0f / 60.0f);
    }
}

TEST_F(WebRequests, ThumbnailsAndAvatarsBecomeTextures)
{
    finish(new GetCharacterThumbnailTask(7, 3, Reply, {}));
    ASSERT_EQ(replies->received.size(), 1u);
    EXPECT_TRUE(replies->received[0].at("success").getAsBool());
    EXPECT_EQ(replies->received[0].at("user-id").getAsInteger(), 7);
    EXPECT_EQ(replies->received[0].at("character-id").getAsInteger(), 3);
    ZylGraphics::Texture* thumbnail = textureOf(replies->received[0], "thumbnail");
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->getWidth(), 256);

    // Avatars: PNG (user 12), JPEG (user 7); an unknown user answers with an error page.
    for (int user : {12, 7, 999}) {
        replies->received.clear();
        finish(new GetUserThumbnailTask(user, Reply, {{"row", Variant(user)}}));
        ASSERT_EQ(replies->received.size(), 1u) << user;
        const ValueMap& values = replies->received[0];
        EXPECT_EQ(values.at("success").getAsBool(), user != 999) << user;
        EXPECT_EQ(values.at("user-id").getAsInteger(), user);
        EXPECT_EQ(values.at("row").getAsInteger(), user);
        // A texture is expected for user 999 too: the reply carries a picture even when success is
        // false, so a listener need not handle a missing one.
        ASSERT_NE(textureOf(values, "thumbnail"), nullptr) << user;
        if (user != 999) {
            EXPECT_EQ(textureOf(values, "thumbnail")->getWidth(), 64);
        }
    }
    EXPECT_TRUE(logHas("2 Exception encoutered in " + host() + " API request. Message: HTTP response error: 404"));
}

TEST_F(WebRequests, DownloadsFillTheirTextureOrWidgetAndFailuresChangeNothing)
{
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*app->getService("ResourceManager"));
    RefPointer<ZylGraphics::Texture> target(dynamic_cast<ZylGraphics::Texture*>(
        resources.createResource(ZylGraphics::Texture::getClassNameStatic(), "")));
    // A JPEG body: the PNG decode fails first, the JPEG one fills the texture.
    finish(new DownloadImageTask(target.get(), avatarAddress(site->address(), 7), Reply, {{"cache-id", Variant(std::string("a.jpg"))}}));
    ASSERT_EQ(replies->received.size(), 1u);
    EXPECT_EQ(replies->received[0].at("cache-id").getAsString(), "a.jpg");
    // The reply must name the very texture passed in, as the task fills that object and does not
    // make a new one.
    EXPECT_EQ(textureOf(replies->received[0], "texture"), target.get());
    EXPECT_EQ(target->getWidth(), 64);

    // A failure keeps the picture and sends nothing; an empty reply name fills and sends nothing.
    for (const char* kind : {"wrong-image", "status-500", "truncated"}) {
        fault("viewavatar", kind);
        finish(new DownloadImageTask(target.get(), avatarAddress(site->address(), 12), Reply, {}));
        // The count of 1 comes from the first download and is never cleared, so any message from
        // the failing downloads would raise it. The width of 64 is likewise that of the first
        // picture.
        EXPECT_EQ(replies->received.size(), 1u) << kind;
        EXPECT_EQ(target->getWidth(), 64) << kind;
    }
    finish(new DownloadImageTask(target.get(), site->address() + "/images/nothing-here.png", Reply, {}));
    EXPECT_EQ(replies->received.size(), 1u);
    finish(new DownloadImageTask(target.get(), avatarAddress(site->address(), 12), "", {}));
    EXPECT_EQ(replies->received.size(), 1u);

    RefPointer<ZylGUI::Window> window(app->getDefaultGui().createWindow(false));
    RefPointer<ZylGUI::ImageWidget> widget(static_cast<ZylGUI::ImageWidget*>(window->createWidget("ImageWidget")));
    fault("viewavatar", "not-json");
    finish(new DownloadWidgetImageTask(widget.get(), avatarAddress(site->address(), 12)));
    // The failed download leaves the new widget without an image. The same request is then
    // repeated without a fault and sets it.
    EXPECT_EQ(widget->getImage(), nullptr);
    finish(new DownloadWidgetImageTask(widget.get(), avatarAddress(site->address(), 12)));
    ASSERT_NE(widget->getImage(), nullptr);
    EXPECT_EQ(widget->getImage()->getWidth(), 64);
    // The test lets go of the widget before its window is destroyed, while the window's own
    // reference lasts through the destroyWindow call.
    widget.release();
    app->getDefaultGui().destroyWindow(window.get());
}

TEST_F(WebRequests, HostileAnswersAreLoggedAndDroppedAndFramesGoOn)
{
    // make builds a new task for each fault, as finish() queues the task it is given and releases
    // it at the end.
    struct Query {
        const char* key;
        std::function<WebRequestTask*()> make;
        bool replies; // a failure still replies
    };
    const std::vector<Query> queries = {
        {"get-application-updates", [] { return new GetApplicationUpdatesTask({"application-version"}, Reply, {}); }, false},
        {"list-new-characters", [] { return new ListNewCharactersTask("list-new-characters", "", Reply, {}); }, true},
        {"get-character-data", [] { return new GetCharacterDataTask(12, 1, Reply, {}); }, true},
        {"get-character-thumbnail", [] { return new GetCharacterThumbnailTask(12, 1, Reply, {}); }, true},
        {"viewavatar", [] { return new GetUserThumbnailTask(12, Reply, {}); }, true},
    };
    // Each pair is a fault kind and its extra JSON. In the last one the raw string holds JSON
    // escapes, so the line break and the bell character become real characters once the program
    // parses the answer. The 300 z make the message too long for the log.
    const std::vector<std::pair<const char*, std::string>> faults = {
        {"status-500", ""},   {"garbage", ""},     {"truncated", ""},   {"not-json", ""},
        {"json-list", ""},    {"huge-length", ""}, {"wrong-image", ""}, {"wrong-image", R"(,"image":"corrupt")"},
        {"error", R"(,"code":7,"message":"first\r\nFAKE LOG LINE\u0007)" + std::string(300, 'z') + "\""},
    };
    for (const Query& query : queries)
        for (const auto& [kind, extra] : faults) {
            // The first 20 characters of the extra text are enough to tell the two wrong-image
            // runs apart and keep the long message out of the label.
            const std::string name = std::string(query.key) + " / " + kind + extra.substr(0, 20);
            replies->received.clear();
            fault(query.key, kind, extra);
            finish(query.make());
            // ASSERT and not EXPECT, because received[0] is read next and must exist.
            ASSERT_EQ(replies->received.size(), query.replies ? 1u : 0u) << name;
            if (query.replies) {
                const ValueMap& values = replies->received[0];
                // The tasks answer with different keys, and at() throws on a missing one, so each
                // check runs if its key is there.
                if (values.count("success")) {
                    EXPECT_FALSE(values.at("success").getAsBool()) << name;
                }
                if (values.count("character-order")) {
                    EXPECT_TRUE(values.at("character-order").getList().empty()) << name;
                }
                if (values.count("character")) {
                    EXPECT_FALSE(values.at("character").isRefCounted()) << name;
                }
            }
            app->runFrame(1.0f / 60.0f);
        }
    // Server texts reach the log cleaned and cut.
    for (const std::string& line : logLines->lines()) {
        EXPECT_EQ(line.find_first_of("\r\n\a"), std::string::npos) << line;
        // A run of 201 z would mean that more than 200 characters of the server's message got
        // through.
        EXPECT_EQ(line.find(std::string(201, 'z')), std::string::npos);
    }
    EXPECT_TRUE(logHas("Message: first  FAKE LOG LINE"));
    EXPECT_TRUE(logHas("Exception encoutered in " + host() + " API request. Message: HTTP response error: 500"));
}

TEST_F(WebRequests, AStoppedSiteFailsEveryTaskQuickly)
{
    const std::string address = "http://127.0.0.1:1";
    // The tasks are held here because the address must be set before finish() queues them and
    // getSuccess() is read after it.
    std::vector<RefPointer<WebRequestTask>> tasks = {
        new GetApplicationUpdatesTask({"a"}, Reply, {}), new ListNewCharactersTask("list-new-characters", "", Reply, {}),
        new GetCharacterDataTask(1, 2, Reply, {}), new GetCharacterThumbnailTask(1, 2, Reply, {}),
        new GetUserThumbnailTask(1, Reply, {})};
    for (auto& task : tasks) {
        task->setSiteAddress(address);
        finish(task.get());
        EXPECT_FALSE(task->getSuccess());
    }
    // Five tasks but four replies: the application updates task sends nothing when it fails.
    EXPECT_EQ(replies->received.size(), 4u);
}

TEST_F(WebRequests, NoLogHoldsALinkToken)
{
    for (int user : {7, 12})
        finish(new ListNewCharactersTask("list-friend-characters", tokenOf(user), Reply, {}));
    // A bad site address: the client's error names the address without its query.
    RefPointer<ListNewCharactersTask> task(new ListNewCharactersTask("list-my-characters", tokenOf(12), Reply, {}));
    // This address has no host, so the request fails in the client, and the resulting error text
    // must not carry the token along.
    task->setSiteAddress("http:///nohost");
    finish(task.get());
    // The log file is checked besides the collected lines, since it may hold more than what was
    // logged after SetUp.
    const std::string log = readFile(fs::path(app->getSaveGameDataLocation()) / "logs" / "SerkalaCharacterCreationDemo.log");
    // With an empty text every search below would pass without proving anything.
    ASSERT_FALSE(log.empty());
    for (const auto& account : seed.at("accounts").getList()) {
        const std::string token = account.getMap().at("token").getAsString();
        // Takes what follows the last colon: "W:0:unknown" gives "unknown". Searching for this
        // part finds a leak even if the colons were encoded as %3a. Without a colon, npos + 1
        // wraps to 0 and the whole token is used.
        const std::string secret = token.substr(token.rfind(':') + 1);
        EXPECT_EQ(log.find(secret), std::string::npos);
        for (const std::string& line : logLines->lines())
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

} // namespace
