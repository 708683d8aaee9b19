// zyl-webseed <media folder> <seed folder>: writes the live-data copies the program's archive
// carries ("applicationdata/<channel>.json" under the media folder) and the web site stand-in's
// seed (seed.json and the files it names under the seed folder): accounts with link tokens and
// avatars, twelve shared characters written with the engine's JSON writer, their JPEG
// thumbnails and full-body pictures, slide and library images, and the live-data channels.
//
// Every picture is drawn here from a few numbers; every output is a pure function of the tables
// below.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Serkala/SimulationPosition.h"
#include "SimulationMedia.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylTool/EngineErrors.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using ZylGraphics::Image;
using ZylGraphics::PixelFormat;

namespace {

namespace fs = std::filesystem;

// The link tokens' marker word: a token is "<marker>:<user id>:<secret>".
const std::string TokenMarker = "Serkala";

// ---- files

void writeBytes(const fs::path& path, const std::string& bytes)
{
    // The parent folders are made on demand, so callers can name files in subfolders that do not
    // exist yet.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // One test after the output also catches a failed open, because a stream that did not open
    // stays in its failed state and ignores the write.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string jsonText(const ValueMap& map)
{
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(map, text);
    return text;
}

// ---- pictures

// A picture of the size: a vertical gradient between two colours, a ring and a figure-like
// ellipse in a third colour, so thumbnails, avatars and slides differ at a glance.
Image picture(int width, int height, const Color& top, const Color& bottom, const Color& figure, float ringPhase)
{
    Image image;
    // Three bytes per pixel without row padding. The cast on width makes the whole product size_t,
    // and the index below is computed the same way.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    // The centre sits a little below the middle, and the ellipse spans 19% to 91% of the height
    // and 28% to 72% of the width, so the figure is never cut off.
    const float cx = width * 0.5f, cy = height * 0.55f;
    const float rx = width * 0.22f, ry = height * 0.36f;
    for (int y = 0; y < height; ++y) {
        // Runs from 0 in the top row to 1 in the bottom row; a picture one row high would
        // otherwise divide by zero.
        const float t = height > 1 ? static_cast<float>(y) / (height - 1) : 0.0f;
        for (int x = 0; x < width; ++x) {
            Color c(top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t, 1);
            const float dx = (x - cx) / rx, dy = (y - cy) / ry;
            // Squared distance from the centre, measured in ellipse radii: below 1 is inside the
            // figure. The root is taken only for the rings.
            const float d = dx * dx + dy * dy;
            if (d < 1.0f)
                c = figure;
            else if (std::fabs(std::sin(std::sqrt(d) * 6.0f + ringPhase)) < 0.12f)
                c = Color(c.r * 0.6f + 0.4f, c.g * 0.6f + 0.4f, c.b * 0.6f + 0.4f, 1);
            unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            // Truncates and does not clamp: 0.5 becomes 127. Colours handed to this function must
            // therefore stay within 0..1, as the tables below and the mixes made from them do.
            p[0] = static_cast<unsigned char>(c.r * 255.0f);
            p[1] = static_cast<unsigned char>(c.g * 255.0f);
            p[2] = static_cast<unsigned char>(c.b * 255.0f);
        }
    }
    image.setData(pixels.data(), width, height, 1, PixelFormat::RGB8);
    return image;
}

// The codec is chosen by name, "png" or "jpg" in the calls here, and main registers the codecs
// before the first picture is encoded.
std::string encode(const Image& image, const std::string& codec)
{
    ZylEngine::IO::MemoryStream stream(0);
    image.write(stream, codec);
    // The length is passed explicitly because encoded pictures contain zero bytes, at which a
    // plain C string would end.
    return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
}

// ---- accounts and characters

struct Account {
    // Also found in the token, the avatar's file name, the friends lists, Character::user and the
    // user ids of the team channel, so a changed id has to be changed in all of them.
    int id;
    const char* name;
    const char* secret;
    // Serves as file extension and codec name at once. It must not be null, since writeSeed looks
    // at its first character to tell whether there is a picture.
    const char* avatar; // "png", "jpg" or "" (the site's default picture)
    // Ids of other accounts. The table gives each friendship on both sides, 7 listing 12 and 12
    // listing 7; nothing checks this, so add both entries.
    std::vector<int> friends;
    Color color;
};

const std::vector<Account>& accounts()
{
    // Built on the first call and kept until the program ends, so references to the table and its
    // entries stay valid. The other tables here work the same way.
    static const std::vector<Account> table = {
        {7, "Mirela Voss", "c41d8b6057f3a9e2", "jpg", {12}, Color(0.2f, 0.5f, 0.8f, 1)},
        {12, "Tovan Rell", "7f3a9c2e41d8b605", "png", {7, 33}, Color(0.8f, 0.4f, 0.2f, 1)},
        {21, "Keddan Aro", "e2a9f37b6050d81c", "", {}, Color(0.3f, 0.7f, 0.3f, 1)},
        {33, "Ysolde Fen", "9e2a41d8b6057f3c", "png", {12}, Color(0.6f, 0.3f, 0.7f, 1)},
    };
    return table;
}

std::string tokenOf(const Account& account)
{
    // Account 7 gets "Serkala:7:" followed by its secret. The marker is also stored in seed.json,
    // so the two cannot drift apart.
    return TokenMarker + ":" + std::to_string(account.id) + ":" + account.secret;
}

struct Character {
    // More than a key: age, handedness, hair style, eye colour, ring pattern and upload order are
    // all derived from it, so renumbering a character changes its file and pictures.
    int id;
    // The owner, which has to be an id from accounts(); it also becomes the first half of the
    // character's file names.
    int user;
    const char* name;
    const char* sex;
    // Both bloodlines must be keys of the species constants, because their records are looked up
    // with at().
    const char* primary;
    const char* secondary;
    const char* father;
    const char* mother;
    const char* description;
    // May be empty. Some entries hold leading spaces, a line break, double quotes or a backslash
    // on purpose of the text itself, so they must go through the JSON writer to be escaped.
    const char* quote;
    Color favorite;
};

// Character 1 is the newest upload, 12 the oldest.
const std::vector<Character>& characters()
{
    static const std::vector<Character> table = {
        {1, 12, "Asha", "female", "druna", "olven", "Berrun", "Kaila", "A river guide who knows every ford.",
         "  The water remembers.\r\n", Color(0.75f, 0.0f, 1.0f, 1)},
        {2, 12, "Dorrin", "male", "tarvi", "tarvi", "Holt", "Senna", "Smith's apprentice, quick with tongs.", "",
         Color(1.0f, 0.5f, 0.0f, 1)},
        {3, 7, "Liss", "female", "olven", "druna", "Ardo", "Wenna", "Gathers herbs on the high meadows.",
         "Slow roots, strong roots.", Color(0.2f, 0.8f, 0.4f, 1)},
        {4, 12, "Maro", "male", "druna", "druna", "Tarrik", "Olla", "Keeps the lore of the old songs.",
         "Sing it twice, \"remember\" it once.", Color(0.1f, 0.3f, 0.9f, 1)},
        {5, 7, "Nesk", "male", "tarvi", "olven", "Vell", "Irra", "A trader with a cart full of stories.",
         "Everything has a price \\ even silence.", Color(0.9f, 0.8f, 0.1f, 1)},
        {6, 21, "Pell", "female", "olven", "olven", "Garro", "Mavi", "Hunts by moonlight.", "Quiet feet.",
         Color(0.4f, 0.4f, 0.4f, 1)},
        {7, 33, "Quill", "female", "druna", "tarvi", "Esker", "Runa", "Writes letters for the whole village.",
         "Ink outlives us.", Color(0.6f, 0.1f, 0.2f, 1)},
        {8, 21, "Rusk", "male", "tarvi", "druna", "Hobb", "Lenna", "Carries the post between the valleys.", "",
         Color(0.3f, 0.6f, 0.6f, 1)},
        {9, 7, "Sarra", "female", "druna", "druna", "Kest", "Ama", "Mends nets and tells the weather.",
         "Red sky, stay by the fire.", Color(0.9f, 0.2f, 0.2f, 1)},
        {10, 33, "Tamsin", "female", "olven", "tarvi", "Berrow", "Ilse", "Tends the academy's orchard.",
         "Patience is a seed.", Color(0.5f, 0.9f, 0.3f, 1)},
        {11, 12, "Ulmo", "male", "olven", "druna", "Farro", "Desi", "Builds boats from a single trunk.",
         "Float first, then sail.", Color(0.2f, 0.2f, 0.6f, 1)},
        {12, 21, "Vesper", "female", "tarvi", "olven", "Orran", "Pia", "Watches the northern pass.",
         "Nothing passes me.", Color(0.8f, 0.8f, 0.9f, 1)},
    };
    return table;
}

// "species.veskari.bloodlines.<bloodline>" of the program's constants.
const ValueMap& bloodlineRecord(const std::string& bloodline)
{
    // Loaded once and kept, because callers receive a reference into these maps and it has to
    // outlive the call.
    static const std::vector<std::pair<std::string, ValueMap>> files = SimulationMedia::constantFiles();
    for (const auto& [file, constants] : files)
        if (file == "species.json")
            return constants.at("species").getMap().at("veskari").getMap().at("bloodlines").getMap().at(bloodline).getMap();
    throw std::runtime_error("the constants have no species file");
}

Variant bloodlineConstants(const std::string& bloodline) { return bloodlineRecord(bloodline).at("constants"); }

// The character as the program saves it: the instance map of its file.
ValueMap characterFile(const Character& c)
{
    auto* position = new Serkala::SimulationPosition();
    // The values that vary by id follow simple remainders. Character 7 gets age 0.25 + 0.05 * 2 =
    // 0.35, is right-handed since 7 is not divisible by 3, has short hair since 7 is odd, and has
    // an eye red of 0.2 + 0.35 = 0.55. That red reaches 0.8 at id 12 and would pass 1 above id 16.
    ValueMap values{
        {"metadata.application-name", Variant("Serkala Character Creation Demo")},
        {"metadata.application-version", Variant("0.7.6")},
        {"metadata.character-version", Variant(1)},
        {"character.name", Variant(c.name)},
        {"character.fathers-name", Variant(c.father)},
        {"character.mothers-name", Variant(c.mother)},
        {"character.fathers-occupation", Variant("farmer")},
        {"character.mothers-occupation", Variant("weaver")},
        {"character.sex", Variant(c.sex)},
        {"character.species", Variant("veskari")},
        {"character.origin", Variant("ostrel")},
        {"character.primary-bloodline", Variant(c.primary)},
        {"character.secondary-bloodline", Variant(c.secondary)},
        {"character.difficulty", Variant("normal")},
        {"character.favorite-color", Variant(c.favorite)},
        {"character.age", Variant(0.25 + 0.05 * (c.id % 5))},
        {"character.description", Variant(c.description)},
        {"character.quote", Variant(c.quote)},
        {"character.handedness", Variant(c.id % 3 == 0 ? "left" : "right")},
        {"compositor.compositor", Variant("characters/veskari/compositors/body.compositor.json")},
        {"compositor.parameters", Variant("characters/veskari/compositors/body.parameters.json")},
        {"compositor.scale", Variant(Vector3(0.03f, 0.03f, 0.03f))},
        {"compositor.sex", Variant(c.sex)},
        {"compositor.species", Variant("veskari")},
        {"compositor.primary-bloodline", Variant(c.primary)},
        {"compositor.secondary-bloodline", Variant(c.secondary)},
        // The bloodline's constants themselves, as the program's creation state sets them.
        {"compositor.primary-constants", bloodlineConstants(c.primary)},
        {"compositor.secondary-constants", bloodlineConstants(c.secondary)},
        {"compositor.clothes-enabled", Variant(true)},
        {"compositor.hair-style", Variant(c.id % 2 == 0 ? "long" : "short")},
        {"compositor.eye-color", Variant(Color(0.2f + 0.05f * c.id, 0.6f, 0.25f, 1))},
    };
    // The primary bloodline's defaults (colours, markings), as the creation state gives them.
    const auto defaults = bloodlineRecord(c.primary).find("primary-defaults");
    // A bloodline without defaults is allowed and adds nothing. emplace leaves existing keys
    // alone, so a value set above wins over a default of the same name.
    if (defaults != bloodlineRecord(c.primary).end())
        for (const auto& [name, value] : defaults->second.getMap())
            values.emplace(name, value);
    // The outer map describes the instance, and the character itself sits under "values". The cast
    // to the base class hands the position to the Variant as an object pointer.
    return ValueMap{{"instance-id", Variant("new")},
                    {"position", Variant(static_cast<ZylEngine::Base::Object*>(position))},
                    {"state", Variant("default")},
                    {"template-id", Variant("player.simulationobject.json")},
                    {"values", Variant(values)}};
}

// The form fields an upload of the character carries.
ValueMap uploadFields(const Character& c)
{
    // Form fields are text, so two values differ in type from the character file: the favourite
    // colour goes as its hex string and the character version as "1" instead of the number.
    return ValueMap{{"name", Variant(c.name)},
                    {"fathers-name", Variant(c.father)},
                    {"mothers-name", Variant(c.mother)},
                    {"origin", Variant("ostrel")},
                    {"species", Variant("veskari")},
                    {"sex", Variant(c.sex)},
                    {"primary-bloodline", Variant(c.primary)},
                    {"secondary-bloodline", Variant(c.secondary)},
                    {"favorite-color", Variant(c.favorite.getHex())},
                    {"description", Variant(c.description)},
                    {"quote", Variant(c.quote)},
                    {"application-name", Variant("Serkala Character Creation Demo")},
                    {"application-version", Variant("0.7.6")},
                    {"character-version", Variant("1")}};
}

// ---- live data

ValueMap person(const char* name, const char* title, int userID, std::initializer_list<const char*> contributions)
{
    // A userID of 0 is used for people who have no entry in accounts(); the other ids match the
    // table.
    ValueList list;
    for (const char* c : contributions)
        list.push_back(Variant(c));
    return ValueMap{{"name", Variant(name)},
                    {"title", Variant(title)},
                    {"user-id", Variant(userID)},
                    {"contributions", Variant(list)}};
}

ValueList people(std::initializer_list<ValueMap> entries)
{
    // With no entries the result is an empty list, so a team section without people still appears
    // under its key.
    ValueList list;
    for (const ValueMap& entry : entries)
        list.push_back(Variant(entry));
    return list;
}

struct Library {
    // Part of the picture's name, "library-<id>.png". That name is built both in channels and in
    // writeSeed, and the two have to agree or the address leads to no image.
    const char* id;
    const char* title;
    const char* description;
    const char* website;
};

const std::vector<Library>& libraries()
{
    static const std::vector<Library> table = {
        {"sdl", "SDL2", "Windows, input and the clipboard.", "https://www.libsdl.org/"},
        {"freetype", "FreeType", "Font rasterisation.", "https://freetype.org/"},
        {"openal", "OpenAL Soft", "Positional audio.", "https://openal-soft.org/"},
        {"zlib", "zlib", "Compression of the media archive.", "https://zlib.net/"},
    };
    return table;
}

struct Slide {
    // The picture's file name, the end of its address and its cache id in one. The last three
    // characters also decide the format it is encoded in.
    const char* cacheID;
    // An empty string means a slide without a link; null is not allowed, since slideList reads the
    // first character.
    const char* link;
    // Pixel size of the drawn picture; the width doubles as its ring phase.
    int width, height;
    Color top, bottom;
};

const std::vector<Slide>& newsSlides()
{
    static const std::vector<Slide> table = {
        {"news-1.jpg", "/index.php?page=News&item=1", 536, 336, Color(0.1f, 0.2f, 0.4f, 1), Color(0.5f, 0.7f, 0.9f, 1)},
        {"news-2.png", "/index.php?page=News&item=2", 536, 336, Color(0.4f, 0.2f, 0.1f, 1), Color(0.9f, 0.7f, 0.4f, 1)},
    };
    return table;
}

const std::vector<Slide>& aboutSlides()
{
    static const std::vector<Slide> table = {
        {"about-1.jpg", "/index.php?page=About&item=1", 911, 520, Color(0.1f, 0.3f, 0.2f, 1), Color(0.6f, 0.9f, 0.7f, 1)},
        {"about-2.jpg", "/index.php?page=About&item=2", 911, 520, Color(0.3f, 0.1f, 0.3f, 1), Color(0.9f, 0.6f, 0.9f, 1)},
        {"about-3.png", "", 911, 520, Color(0.3f, 0.3f, 0.1f, 1), Color(0.9f, 0.9f, 0.5f, 1)},
    };
    return table;
}

// Addresses of the site are written "{{site}}/..."; the stand-in puts its own address there.
ValueList slideList(const std::vector<Slide>& slides)
{
    ValueList list;
    // The slide news-1.jpg gets the address "{{site}}/images/news-1.jpg". An empty link stays
    // empty and does not turn into the bare site address, which would be a working link.
    for (const Slide& slide : slides)
        list.push_back(Variant(ValueMap{{"image-url", Variant(std::string("{{site}}/images/") + slide.cacheID)},
                                        {"link-url", Variant(*slide.link ? std::string("{{site}}") + slide.link : "")},
                                        {"cache-id", Variant(slide.cacheID)}}));
    return list;
}

// The six channels. The archive's copies (online false) have no slides and no library pictures:
// both need the web site.
std::vector<std::pair<std::string, ValueMap>> channels(bool online)
{
    // The libraries are listed in both variants; offline only their image is an empty string, so
    // the key is there for a reader either way.
    ValueList libraryList;
    for (const Library& library : libraries())
        libraryList.push_back(Variant(ValueMap{
            {"title", Variant(library.title)},
            {"description", Variant(library.description)},
            {"website", Variant(library.website)},
            {"image", Variant(online ? std::string("{{site}}/images/library-") + library.id + ".png" : "")}}));
    const ValueMap team{
        {"halvern-developers", Variant(people({person("Tovan Rell", "Lead Developer", 12, {"Engine", "Tools"}),
                                               person("Mirela Voss", "Artist", 7, {"Characters", "Interface"})}))},
        {"contributing-developers", Variant(people({person("Ysolde Fen", "Writer", 33, {"Lore"}),
                                                    person("Arn Hollis", "Composer", 0, {"Music"}),
                                                    person("Keddan Aro", "Tester", 21, {})}))},
        {"past-contributions", Variant(people({person("Bryn Tallow", "Modeller", 0, {"Early meshes"})}))},
        {"moderators", Variant(people({person("Cass Imber", "Forum Moderator", 0, {})}))},
        {"aspiring-developers", Variant(people({}))},
        {"software-libraries", Variant(libraryList)}};
    // Wraps a title and its names in one Variant, the form in which each supporter level is
    // stored.
    auto group = [](const char* title, std::initializer_list<const char*> names) {
        ValueList list;
        for (const char* name : names)
            list.push_back(Variant(name));
        return Variant(ValueMap{{"title", Variant(title)}, {"patrons", Variant(list)}});
    };
    // The leading digits make the keys sort as bronze, silver, gold; by name alone gold would come
    // before silver.
    const ValueMap supporters{
        {"1-bronze", group("Bronze Supporters", {"Alder", "Brisa", "Corvin", "Delphine", "Emrys"})},
        {"2-silver", group("Silver Supporters", {"Fenna", "Garrick", "Hollis"})},
        {"3-gold", group("Gold Supporters", {"Isolde", "Jory"})}};
    // The first part of each pair becomes the file name, "<name>.json", in the archive copies and
    // in the seed alike. Offline the slide channels keep their "slides" key with an empty list.
    return {
        {"application-data", ValueMap{{"welcome", Variant("Welcome to the Serkala Character Creation Demo.")}}},
        {"application-version", ValueMap{{"current-version", Variant("0.7.6")}}},
        {"application-about", ValueMap{{"slides", Variant(online ? slideList(aboutSlides()) : ValueList())}}},
        {"patron-supporters", supporters},
        {"development-team", team},
        {"small-news-slides", ValueMap{{"slides", Variant(online ? slideList(newsSlides()) : ValueList())}}},
    };
}

void writeArchiveCopies(const fs::path& media)
{
    // Writes over the six files by name and leaves anything else in that folder as it is.
    for (const auto& [name, map] : channels(false))
        writeBytes(media / "applicationdata" / (name + ".json"), jsonText(map));
}

// Each section first writes its files and notes their paths relative to the seed folder, and the
// lists gathered that way end up in seed.json.
void writeSeed(const fs::path& folder)
{
    // Deletes the folder with everything in it, so files of entries since removed from the tables
    // do not linger. The argument must therefore be a folder that holds nothing but the seed.
    fs::remove_all(folder);
    ValueList accountList;
    for (const Account& account : accounts()) {
        ValueList friends;
        for (int id : account.friends)
            friends.push_back(Variant(id));
        ValueMap entry{{"user-id", Variant(account.id)},
                       {"name", Variant(account.name)},
                       {"token", Variant(tokenOf(account))},
                       {"friends", Variant(friends)}};
        // Without an avatar neither a file nor the "avatar" key is written, as for account 21, and
        // a reader has to cope with the missing key.
        if (*account.avatar) {
            const std::string file = "avatars/" + std::to_string(account.id) + "." + account.avatar;
            // Halfway from the account's colour to white, for the top of the gradient: (0.2, 0.5,
            // 0.8) becomes (0.6, 0.75, 0.9).
            const Color light(account.color.r * 0.5f + 0.5f, account.color.g * 0.5f + 0.5f,
                              account.color.b * 0.5f + 0.5f, 1);
            writeBytes(folder / file, encode(picture(64, 64, light, account.color, Color(1, 1, 1, 1), 0.0f),
                                             account.avatar));
            entry["avatar"] = Variant(file);
        }
        accountList.push_back(Variant(entry));
    }

    ValueList characterList;
    for (const Character& c : characters()) {
        // Owner first, then character: character 1 of user 12 is stored as "12-1" in all three
        // folders.
        const std::string key = std::to_string(c.user) + "-" + std::to_string(c.id);
        const std::string data = "characters/" + key + ".character.json";
        const std::string thumbnail = "thumbnails/" + key + ".jpg";
        const std::string image = "images/" + key + ".jpg";
        writeBytes(folder / data, jsonText(characterFile(c)));
        // The favourite colour at 30% keeps the top of the picture darker than the figure, which
        // has the full colour: (0.75, 0, 1) gives (0.225, 0, 0.3).
        const Color dark(c.favorite.r * 0.3f, c.favorite.g * 0.3f, c.favorite.b * 0.3f, 1);
        writeBytes(folder / thumbnail,
                   encode(picture(256, 256, dark, Color(0.9f, 0.9f, 0.9f, 1), c.favorite, c.id * 0.5f), "jpg"));
        // Drawn anew at 512 x 1024 and not scaled from the thumbnail. The same colours and ring
        // phase make the two recognisable as one character.
        writeBytes(folder / image,
                   encode(picture(512, 1024, dark, Color(0.9f, 0.9f, 0.9f, 1), c.favorite, c.id * 0.5f), "jpg"));
        // "uploaded" falls as the id rises, 99 for character 1 and 88 for character 12, which
        // gives the newest-first order of the table. It is a plain rank and not a time, so the
        // output stays the same on every run.
        characterList.push_back(Variant(ValueMap{{"user-id", Variant(c.user)},
                                                 {"character-id", Variant(c.id)},
                                                 {"uploaded", Variant(100 - c.id)},
                                                 {"data", Variant(data)},
                                                 {"thumbnail", Variant(thumbnail)},
                                                 {"image", Variant(image)},
                                                 {"fields", Variant(uploadFields(c))}}));
    }

    ValueMap channelFiles;
    // The online variant, with slides and library pictures; the images it refers to are written
    // further down under the same names.
    for (const auto& [name, map] : channels(true)) {
        const std::string file = "channels/" + name + ".json";
        writeBytes(folder / file, jsonText(map));
        channelFiles[name] = Variant(file);
    }

    ValueMap imageFiles;
    // Files the picture under "site-images/" and records it by its bare name, the part that
    // follows "/images/" in the channels' addresses.
    auto addImage = [&](const std::string& name, const Image& image) {
        const std::string file = "site-images/" + name;
        // Only a name ending in "png" is written as PNG, any other as JPEG. Names need at least
        // three characters, or substr throws.
        writeBytes(folder / file, encode(image, name.substr(name.size() - 3) == "png" ? "png" : "jpg"));
        imageFiles[name] = Variant(file);
    };
    // The list holds pointers so that the two tables are not copied.
    for (const std::vector<Slide>* slides : {&newsSlides(), &aboutSlides()})
        for (const Slide& slide : *slides)
            addImage(slide.cacheID, picture(slide.width, slide.height, slide.top, slide.bottom,
                                            Color(1, 1, 1, 1), static_cast<float>(slide.width)));
    // Raised by one before each use, so the libraries get phases 1, 2, 3 and 4 and their otherwise
    // equal pictures differ in their rings.
    float phase = 0.0f;
    for (const Library& library : libraries())
        addImage(std::string("library-") + library.id + ".png",
                 picture(80, 80, Color(0.2f, 0.2f, 0.25f, 1), Color(0.5f, 0.5f, 0.6f, 1), Color(0.9f, 0.8f, 0.3f, 1),
                         phase += 1.0f));
    // The picture for accounts whose avatar is empty. It is listed among the site images, not
    // under an account.
    addImage("default-avatar.png",
             picture(64, 64, Color(0.5f, 0.5f, 0.5f, 1), Color(0.7f, 0.7f, 0.7f, 1), Color(0.9f, 0.9f, 0.9f, 1), 0));

    // Written last, when every file it names is already in place, so a run that fails earlier
    // leaves no index pointing at missing files.
    writeBytes(folder / "seed.json", jsonText(ValueMap{{"token-marker", Variant(TokenMarker)},
                                                       {"accounts", Variant(accountList)},
                                                       {"characters", Variant(characterList)},
                                                       {"channels", Variant(channelFiles)},
                                                       {"images", Variant(imageFiles)}}));
}

} // namespace

const char* const Usage =
    "zyl-webseed <media folder> <seed folder>\n"
    "  writes the stand-in web service's seed (accounts, avatars, shared characters with their\n"
    "  JPEG thumbnails, slides and channels) into the seed folder, and the program's built-in\n"
    "  live-data channels (applicationdata/*.json) into the media folder. Folders are created\n"
    "  when missing; files of the same names are replaced.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-webseed", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        // Exactly two arguments are accepted, so both indexes below are valid.
        const std::vector<std::string> args = arguments.positional(2, 2);
        // Has to come before writeSeed, which encodes pictures; the archive copies are JSON only
        // and do not depend on it.
        ZylGraphics::registerImageCodecs();
        writeArchiveCopies(args[0]);
        writeSeed(args[1]);
        tool.summary("web seed written to " + args[1] + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
