/*
 * Checks the string helpers by calling them with literal input and comparing against exact
 * expected output, often from local tables whose loop prints the failing input. The expectations
 * pin down edge behaviour that callers may rely on, such as empty parts, quotes, saturation,
 * rounding and error texts. Two tests reach outside the process: one switches the global locale,
 * if need be with a locale compiled by PrivateLocale, and puts it back before comparing; the other
 * writes and removes a temporary file. Search-and-replace is also compared with a slow reference
 * loop on random texts from a fixed seed.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <locale>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Math/Vector4.h"
#include "ZylEngine/Tools/StringTools.h"

using namespace ZylEngine::Tools;
using ZylEngine::Exception;
using List = std::vector<std::string>;

// A quote opens a new token even in the middle of a word, so ab"c d gives ab and then c d, and an
// unclosed quote runs to the end of the text. An empty pair of quotes still counts as a token.
// Blank text gives an empty list.
TEST(StringTools, TokenizeKeepsQuotedPartsAndStopsAtComments)
{
    struct Case {
        std::string text;
        List tokens;
    };
    const Case cases[] = {
        {"", {}},
        {" \t \r\n", {}},
        {"a #note", {"a"}},
        {"'' x", {"", "x"}},
        {"name \"two words\" 3 # the rest", {"name", "two words", "3"}},
        {"a  \t b", {"a", "b"}},
        {"ab\"c d", {"ab", "c d"}},
        {"'a # b' c", {"a # b", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokenizeString(c.text, " \t"), c.tokens) << c.text;
    // Runs of delimiters count as one here, unlike SplitString without collapse, which keeps the
    // empty part in a,,b.
    EXPECT_EQ(TokenizeString("a,,b", ","), (List{"a", "b"}));
    // A # listed as a delimiter separates tokens instead of starting a comment. The space is not a
    // delimiter in this call, so it stays inside b c.
    EXPECT_EQ(TokenizeString("a#b c", "#"), (List{"a", "b c"}));
}

// An empty text gives one empty part, with or without collapse, while a text made up of delimiters
// gives none under collapse. Without collapse a leading and a final empty part are dropped but
// inner ones stay: ,a, gives just a, and a,, gives a and one empty part.
TEST(StringTools, SplitFollowsDelimitersCollapseFirstOnlyAndQuotes)
{
    struct Case {
        std::string text;
        const char* delimiters;
        // With firstOnly the rest of the text is returned untouched after the first delimiter,
        // even under collapse: "a  b,c" split at a space keeps the second space in " b,c". Without
        // quotes, quote marks are ordinary characters, so a comma between them still splits.
        bool firstOnly, collapse, quotes;
        List parts;
    };
    const Case cases[] = {
        {"", ",", false, false, false, {""}},
        {"", ",", false, true, false, {""}},
        {"a,,b", ",", false, false, false, {"a", "", "b"}},
        {"a,,b", ",", false, true, false, {"a", "b"}},
        {",a,", ",", false, false, false, {"a"}},
        {"a,,", ",", false, false, false, {"a", ""}},
        {"a b", nullptr, true, false, false, {"a", "b"}},
        {"a b c", nullptr, true, false, false, {"a", "b c"}},
        {"a  b,c", " ", true, true, false, {"a", " b,c"}},
        {"\"x y\",z", ",", false, false, true, {"x y", "z"}},
        {"\"x,y\",z", ",", false, false, false, {"\"x", "y\"", "z"}},
        {"\"open", ",", false, false, true, {"open"}},
        {"a\tb\nc", nullptr, false, true, false, {"a", "b", "c"}},
        {"//", "\\/", false, true, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitString(c.text, c.delimiters, c.firstOnly, c.collapse, c.quotes), c.parts) << c.text;
}

TEST(StringTools, JoinsAndSearchesLists)
{
    const List list = {"abc", "Def", "x"};
    EXPECT_EQ(CombineStringList(list, ", "), "abc, Def, x");
    EXPECT_EQ(CombineStringList(List{"one"}, ", "), "one");
    EXPECT_EQ(CombineStringList(List{}, ", "), "");
    // The iterator form joins just the given range, so the first element is left out here.
    EXPECT_EQ(CombineStringList(list.begin() + 1, list.end(), "/"), "Def/x");

    EXPECT_FALSE(StringInList("ABC", list, true));
    EXPECT_TRUE(StringInList("ABC", list, false));
    // The search ignores case but returns the spelling stored in the list. An empty result means
    // there was no match.
    EXPECT_EQ(StringFindAsInList("def", list), "Def");
    EXPECT_EQ(StringFindAsInList("none", list), "");

    // Removal takes out every match, not just the first: the case-sensitive call drops both a
    // entries and leaves A for the call that ignores case. The return value tells whether
    // something was removed.
    List removable = {"a", "A", "b", "a"};
    EXPECT_TRUE(RemoveStringFromList("a", removable, true));
    EXPECT_EQ(removable, (List{"A", "b"}));
    EXPECT_TRUE(RemoveStringFromList("a", removable, false));
    EXPECT_EQ(removable, (List{"b"}));
    EXPECT_FALSE(RemoveStringFromList("z", removable, false));

    // The first flag asks for unique entries, the second for case-sensitive comparison. Uniqueness
    // is checked against the growing result, so the second b is skipped although b was not in the
    // list at the start, and A is skipped because it equals a without case.
    List merged = {"a"};
    MergeStringLists(merged, {"A", "b", "b", "c"}, true, false);
    EXPECT_EQ(merged, (List{"a", "b", "c"}));
    // With case counted, A is new and gets appended, while a is already there. The next call turns
    // uniqueness off, so a is appended again and the size goes from 4 to 5.
    MergeStringLists(merged, {"A", "a"}, true, true);
    EXPECT_EQ(merged, (List{"a", "b", "c", "A"}));
    MergeStringLists(merged, {"a"}, false, true);
    EXPECT_EQ(merged.size(), 5u);

    // The list entries are looked for inside the text, not the other way round, and case counts.
    // An empty entry is found in any text, so one blank entry in a list makes everything match.
    EXPECT_TRUE(StringInListPartialMatch("textures/rock.png", {"zzz", "rock"}));
    EXPECT_FALSE(StringInListPartialMatch("textures/rock.png", {"Rock"}));
    EXPECT_TRUE(StringInListPartialMatch("anything", {""}));
}

TEST(StringTools, PathPieces)
{
    struct SplitCase {
        std::string path;
        char separator;
        std::string directory, file;
    };
    // Only the given separator splits: a\b/c with a backslash gives a and b/c. A separator of 0
    // still splits /x at the slash. When the separator is the first character, the directory
    // becomes "/", even if the path used a backslash.
    for (const SplitCase& c : {SplitCase{"/x", 0, "/", "x"}, SplitCase{"x", '/', "", "x"},
                               SplitCase{"a/b/c", '/', "a/b", "c"}, SplitCase{"a\\b/c", '\\', "a", "b/c"},
                               SplitCase{"\\x", '\\', "/", "x"}}) {
        // Both outputs start with old text to show that they are overwritten, also when a part is
        // empty, as the directory of plain x is.
        std::string directory = "old", file = "old";
        SplitPath(c.path, directory, file, c.separator);
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
        // The path may be one of the outputs: both parts still come from the whole path.
        std::string same = c.path, other;
        SplitPath(same, same, other, c.separator);
        EXPECT_EQ(same, c.directory) << c.path;
        EXPECT_EQ(other, c.file) << c.path;
        same = c.path;
        SplitPath(same, other, same, c.separator);
        EXPECT_EQ(other, c.directory) << c.path;
        EXPECT_EQ(same, c.file) << c.path;
    }

    struct NameCase {
        std::string path, name, extension;
    };
    // The name ends at the first dot while the extension starts after the last one and is put in
    // lower case: dir/a.tar.gz gives a and gz. A leading dot starts no extension, so .hidden has
    // the name hidden. A trailing slash is skipped, which makes sub the name of dir/sub/.
    for (const NameCase& c : {NameCase{"dir/a.tar.gz", "a", "gz"}, NameCase{"dir/sub/", "sub", ""},
                              NameCase{".hidden", "hidden", ""}, NameCase{"", "", ""},
                              NameCase{"A.TAR.GZ", "A", "gz"}, NameCase{"a.b/c", "c", "b/c"},
                              NameCase{"c:\\x\\File.Txt", "File", "txt"}, NameCase{"///", "", ""},
                              NameCase{".", "", ""}}) {
        EXPECT_EQ(GetStringFileName(c.path), c.name) << c.path;
        EXPECT_EQ(GetStringFileExtension(c.path), c.extension) << c.path;
    }

    std::string directory, name, extension;
    // The name keeps its case, Rock, while the extension is lowered from PNG to png, so joining
    // the three parts again need not give the original path.
    SplitFilename("media/textures/Rock.PNG", directory, name, extension, '/');
    EXPECT_EQ(directory, "media/textures");
    EXPECT_EQ(name, "Rock");
    EXPECT_EQ(extension, "png");

    // A blank part is left out together with the separator. Otherwise a slash is always put
    // between the parts, even after one that already ends in a slash, and spaces around the parts
    // are kept.
    EXPECT_EQ(CombinePath("a", "  "), "a");
    EXPECT_EQ(CombinePath("", "b"), "b");
    EXPECT_EQ(CombinePath("a/", "b"), "a//b");
    EXPECT_EQ(CombinePath(" a", "b "), " a/b ");
}

TEST(StringTools, TrimCaseAndPad)
{
    EXPECT_EQ(TrimString("  x  ", " "), "x");
    EXPECT_EQ(TrimString("    ", " "), "");
    EXPECT_EQ(TrimString("\r\n a b\t", " \t\r\n"), "a b");
    EXPECT_EQ(TrimString("--x-", "-"), "x");
    // Letters outside ASCII pass through as raw bytes: \xC4 stays as it is while the Z beside it
    // is lowered. This keeps multi-byte text intact.
    EXPECT_EQ(LowerString("AbC-\xC4Z"), "abc-\xC4z");
    EXPECT_EQ(UpperString("aBc-\xE4z"), "ABC-\xE4Z");
    EXPECT_EQ(CapitalizeString("hello world"), "Hello world");
    EXPECT_EQ(CapitalizeString(""), "");
    // The flag picks the side of the padding: false fills on the left, giving 007, and true fills
    // on the right, giving 7.. instead. Text longer than the width is returned whole.
    EXPECT_EQ(StringPad("7", 3, false, '0'), "007");
    EXPECT_EQ(StringPad("7", 3, true, '.'), "7..");
    EXPECT_EQ(StringPad("1234", 3, false, '0'), "1234");
}

TEST(StringTools, NumberAndFlagText)
{
    // Only the word true counts, in whatever case. Numbers, yes and text with a leading space all
    // read as false, so input has to be trimmed first.
    EXPECT_TRUE(StringToBool("TRUE"));
    EXPECT_FALSE(StringToBool("1"));
    EXPECT_FALSE(StringToBool("yes"));
    EXPECT_FALSE(StringToBool(" true"));
    EXPECT_EQ(BoolToString(false), "false");

    struct IntCase {
        std::string text;
        int value;
    };
    // Leading blanks and a sign are accepted, reading stops at the first character that is no
    // digit, and text without a leading number gives 0. Values out of range stop at the int limits
    // instead of wrapping. The lowest int is written as -2147483647 - 1 because 2147483648 does
    // not fit an int literal.
    for (const IntCase& c : {IntCase{"42", 42}, IntCase{"  -12abc", -12}, IntCase{"+7", 7}, IntCase{"x1", 0},
                             IntCase{"", 0}, IntCase{"1.9", 1}, IntCase{"99999999999", 2147483647},
                             IntCase{"-99999999999", -2147483647 - 1}})
        EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
    EXPECT_EQ(StringToLong("-123456789012"), -123456789012L);
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(LongToString(-5), "-5");

    // Eight digits are taken as a 32-bit pattern, so ffffffff reads as -1 and matches
    // IntToHexString(-1, 0) in the other direction. Reading stops at the first bad digit: 10g
    // gives 16.
    for (const IntCase& c : {IntCase{"FF", 255}, IntCase{" 0x1a", 26}, IntCase{"ffffffff", -1},
                             IntCase{"zz", 0}, IntCase{"10g", 16}})
        EXPECT_EQ(HexStringToInt(c.text), c.value) << c.text;
    // The second argument is a minimum number of digits: short values are filled with zeros and
    // longer ones are not cut. With a width of 0, the value 0 gives an empty string, as a printf
    // precision of 0 does.
    EXPECT_EQ(IntToHexString(255, 4), "00FF");
    EXPECT_EQ(IntToHexString(0, 2), "00");
    EXPECT_EQ(IntToHexString(0, 0), "");
    EXPECT_EQ(IntToHexString(0xABCDEF, 2), "ABCDEF");
    EXPECT_EQ(IntToHexString(-1, 0), "FFFFFFFF");

    struct FloatCase {
        float value;
        int decimals;
        std::string text;
    };
    // The expected text comes from the exact stored value, so 0.1f with nine decimals shows
    // 0.100000001. 2.5 and 1.25 lie exactly halfway and go to the even digit, 2 and 1.2. A
    // negative count falls back to six decimals.
    for (const FloatCase& c : {FloatCase{1.0f, 6, "1.000000"}, FloatCase{-0.5f, 6, "-0.500000"},
                               FloatCase{0.1f, 9, "0.100000001"}, FloatCase{2.5f, 0, "2"},
                               FloatCase{1.25f, 1, "1.2"}, FloatCase{1e10f, 2, "10000000000.00"},
                               FloatCase{123.456f, -1, "123.456001"}})
        EXPECT_EQ(FloatToString(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(DoubleToString(0.1), "0.100000");
    // Large values are written out in full, without an exponent.
    EXPECT_EQ(DoubleToString(-1e20), "-100000000000000000000.000000");

    EXPECT_EQ(StringToFloat("1.5"), 1.5f);
    EXPECT_EQ(StringToFloat(" -2.5e2x"), -250.0f);
    EXPECT_EQ(StringToFloat("abc"), 0.0f);
    EXPECT_EQ(StringToFloat("3"), 3.0f);
    EXPECT_EQ(StringToDouble("0.1"), 0.1);
    EXPECT_EQ(StringToDouble("none"), 0.0);

    // The address differs from run to run, so just the prefix is compared.
    int local = 0;
    EXPECT_EQ(PointerToString(&local).substr(0, 2), "0x");
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. That test is
// nested in its own #if because a compiler without __has_feature could not parse it in one
// combined condition.
#define ZYL_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYL_LEAK_CHECKS 1
#endif
#endif
#if ZYL_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

/// A comma-decimal locale of our own: compiled by localedef from the system's locale sources
/// into a private folder that LOCPATH points to, so the test runs where none is installed.
class PrivateLocale {
public:
    // Sets LOCPATH only once the compiled LC_NUMERIC file is really there. If localedef is missing
    // or fails, the constructor still succeeds and the caller notices because the locale cannot be
    // loaded.
    PrivateLocale()
    {
        // The process id in the name keeps test processes running at the same time out of each
        // other's folder.
        mFolder = std::filesystem::temp_directory_path() / ("zyl_locale_" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder);
        // The output name contains a slash, which makes localedef write a plain directory there
        // instead of adding to the system's locale archive.
        const std::string command = "localedef -i de_DE -f UTF-8 " + (mFolder / "de_DE.UTF-8").string() +
                                    " >/dev/null 2>&1";
        // The exit status is not used to decide: localedef can report warnings through it and
        // still write a usable locale, so the file check below decides.
        [[maybe_unused]] const int status = std::system(command.c_str());
        if (std::filesystem::exists(mFolder / "de_DE.UTF-8" / "LC_NUMERIC")) {
            // The old value is copied into a string, since the pointer from getenv need not stay
            // valid after setenv changes the same variable.
            const char* old = std::getenv("LOCPATH");
            mHadPath = old != nullptr;
            if (old)
                mOldPath = old;
            ::setenv("LOCPATH", mFolder.c_str(), 1);
        }
    }
    ~PrivateLocale()
    {
        if (mHadPath)
            ::setenv("LOCPATH", mOldPath.c_str(), 1);
        else
            ::unsetenv("LOCPATH");
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor, where an escaping exception would end the program.
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }
    // A copy would delete the folder and change LOCPATH a second time while the first object is
    // still in use.
    PrivateLocale(const PrivateLocale&) = delete;
    PrivateLocale& operator=(const PrivateLocale&) = delete;

private:
    std::filesystem::path mFolder;
    std::string mOldPath;
    bool mHadPath = false;
};

} // namespace

TEST(StringTools, NumberTextIgnoresTheProcessLocale)
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    // A default-constructed locale is a copy of the current global one, so it must be made before
    // apply() changes that.
    std::locale previous;
    const char* applied = nullptr;
    const auto apply = [&] {
        for (const char* name : names) {
            // The std::locale constructor throws runtime_error for a name the system does not
            // know, so the loop goes on to the next spelling. The global locale is changed only
            // after a name has loaded.
            try {
                std::locale::global(std::locale(name)); // sets the C locale too
                applied = name;
                return;
            } catch (const std::runtime_error&) {
            }
        }
    };
    // Installed locales are tried first. Only if none loads is one compiled, and the same names
    // are then tried again with LOCPATH set.
    apply();
    std::unique_ptr<PrivateLocale> own;
    if (!applied) {
        own = std::make_unique<PrivateLocale>();
        // glibc keeps the search list it builds from LOCPATH for the life of the process.
#if ZYL_LEAK_CHECKS
        __lsan_disable();
#endif
        apply();
#if ZYL_LEAK_CHECKS
        // Turned on again at once, so leaks from the rest of the test are still reported.
        __lsan_enable();
#endif
    }
    // localedef and the locale sources come with the project's setup (Debian's "locales").
    ASSERT_NE(applied, nullptr) << "no comma-decimal locale could be made";
    // Without a comma as decimal point the checks below would pass even for functions that do
    // follow the locale.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    // Results are collected while the comma locale is active and compared after it is reset, so
    // the comparisons and their messages run under the normal locale. A reader that followed the
    // locale would stop at the point and return 2 for 2.25.
    const std::string written = FloatToString(1.5f, 6);
    const float read = StringToFloat("2.25");
    const double readDouble = StringToDouble("0.75");
    const std::string writtenDouble = DoubleToString(-3.5);
    const std::string vector = Vector3ToString(ZylEngine::Math::Vector3(1.5f, 2.0f, 3.0f));
    const ZylEngine::Math::Vector2 parsed = StringToVector2("0.5, 1.5");
    const int hex = HexStringToInt("1F");
    const int whole = StringToInt("-17");
    std::locale::global(previous);
    // std::locale::global touches the C locale only when the new locale has a name, so the C side
    // is reset explicitly.
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(written, "1.500000") << applied;
    EXPECT_EQ(read, 2.25f);
    EXPECT_EQ(readDouble, 0.75);
    EXPECT_EQ(writtenDouble, "-3.500000");
    EXPECT_EQ(vector, "1.500000,2.000000,3.000000");
    EXPECT_EQ(parsed.x, 0.5f);
    EXPECT_EQ(parsed.y, 1.5f);
    EXPECT_EQ(hex, 31);
    EXPECT_EQ(whole, -17);
}

TEST(StringTools, MathValueText)
{
    using namespace ZylEngine::Math;
    EXPECT_EQ(Vector2ToString(Vector2(1, 0.5f)), "1.000000, 0.500000");
    // Vector3 is written without spaces after the commas, unlike the other types. The readers
    // accept commas, spaces or both.
    EXPECT_EQ(Vector3ToString(Vector3(1, 2, 3)), "1.000000,2.000000,3.000000");
    EXPECT_EQ(Vector4ToString(Vector4(1, 2, 3, -4)), "1.000000, 2.000000, 3.000000, -4.000000");
    EXPECT_EQ(QuaternionToString(Quaternion(0, 0, 0, 1)), "0.000000, 0.000000, 0.000000, 1.000000");
    EXPECT_EQ(ColorToString(Color(1, 0.5f, 0.25f, 0)), "1.000000, 0.500000, 0.250000, 0.000000");

    // Tokens beyond the needed three are ignored. A token that is no number reads as 0 without an
    // exception, as the x in the next text shows.
    const Vector3 spaced = StringToVector3("1 2 3 4");
    EXPECT_EQ(spaced.x, 1.0f);
    EXPECT_EQ(spaced.y, 2.0f);
    EXPECT_EQ(spaced.z, 3.0f);
    const Vector3 partlyBad = StringToVector3("1, x, 3");
    EXPECT_EQ(partlyBad.y, 0.0f);
    EXPECT_EQ(partlyBad.z, 3.0f);
    // These values have an exact form within six decimals, so they survive the round trip. A value
    // with more decimals would come back rounded.
    const Vector3 back = StringToVector3(Vector3ToString(Vector3(-1.25f, 0.125f, 1e6f)));
    EXPECT_EQ(back.x, -1.25f);
    EXPECT_EQ(back.y, 0.125f);
    EXPECT_EQ(back.z, 1e6f);
    // Empty parts do not count as tokens, so the two leading commas do not shift the values and
    // the first number read is 1.
    const Quaternion q = StringToQuaternion(",,1,2,3,4");
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.w, 4.0f);
    const Color c = StringToColor("0.1, 0.2, 0.3, 0.4");
    EXPECT_EQ(c.r, 0.1f);
    EXPECT_EQ(c.a, 0.4f);
    const Vector4 v4 = StringToVector4("5,6,7,8");
    EXPECT_EQ(v4.w, 8.0f);

    // The constructor takes edges, but the text holds left, top, width and height: 4 - 1 = 3 and 6
    // - 2 = 4. StringToRectangle adds them back to the corner, while StringToRectangleLTRB reads
    // edges directly. Mixing the two formats raises no error but gives a different rectangle.
    const Rectangle r(1, 2, 4, 6);
    EXPECT_EQ(RectangleToString(r), "1.000000, 2.000000, 3.000000, 4.000000");
    const Rectangle read = StringToRectangle(RectangleToString(r));
    EXPECT_EQ(read.left, 1.0f);
    EXPECT_EQ(read.top, 2.0f);
    EXPECT_EQ(read.right, 4.0f);
    EXPECT_EQ(read.bottom, 6.0f);
    const Rectangle edges = StringToRectangleLTRB("1, 2, 4, 6");
    EXPECT_EQ(edges.right, 4.0f);
    EXPECT_EQ(edges.bottom, 6.0f);

    struct Failure {
        std::function<void()> read;
        std::string message;
    };
    // The quaternion reader is expected to report the vector4 text. The last entry holds nothing
    // but separators, which counts as no tokens at all.
    const Failure failures[] = {
        {[] { StringToVector2("1"); }, "Not enough tokens in vector2 string"},
        {[] { StringToVector3("1,2"); }, "Not enough tokens in vector3 string"},
        {[] { StringToVector4("1,2,3"); }, "Not enough tokens in vector4 string"},
        {[] { StringToQuaternion(""); }, "Not enough tokens in vector4 string"},
        {[] { StringToColor("1 2 3"); }, "Not enough tokens in color string"},
        {[] { StringToRectangle("1 2 3"); }, "Not enough tokens in rectangle string"},
        {[] { StringToRectangleLTRB(", ,"); }, "Not enough tokens in rectangle string"},
    };
    // Written as a try block because the message is compared too, which EXPECT_THROW cannot do.
    // The ADD_FAILURE line is reached only when nothing was thrown.
    for (const Failure& f : failures) {
        try {
            f.read();
            ADD_FAILURE() << "no exception for " << f.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMessage(), f.message);
        }
    }
}

TEST(StringTools, MatrixTable)
{
    ZylEngine::Math::Matrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = static_cast<float>(i) - 1.5f;
    // Four cells of width 10 and five bars make a line of 45 characters, the length of the rule.
    // The closing rule has no line break after it.
    const std::string rule(4 * 10 + 5, '-');
    const std::string expected = rule + "\r\n" +
                                 "| -1.500000| -0.500000|  0.500000|  1.500000|\r\n"
                                 "|  2.500000|  3.500000|  4.500000|  5.500000|\r\n"
                                 "|  6.500000|  7.500000|  8.500000|  9.500000|\r\n"
                                 "| 10.500000| 11.500000| 12.500000| 13.500000|\r\n" +
                                 rule;
    EXPECT_EQ(MatrixToString(m, 10), expected);
    // Numbers wider than the cell are not cut.
    EXPECT_NE(MatrixToString(m, 2).find("|-1.500000|"), std::string::npos);
}

namespace {

// The plain definition: replace the first occurrence, then search again from the start.
std::string replaceByRescanning(std::string text, const std::string& search, const std::string& replacement)
{
    // Ends only if the search text is not empty and the replacement does not contain it. Starting
    // over matters for matches that form across the seam: replacing ab by b turns aab into ab and
    // then into b.
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search))
        text.replace(at, search.size(), replacement);
    return text;
}

} // namespace

TEST(StringTools, SearchAndReplaceMatchesRepeatedFirstReplacement)
{
    // Goes from aaaa to aaa, aa and a, since each replacement joins with the text that follows it
    // to form a new match.
    EXPECT_EQ(StringSearchAndReplace("aaaa", "aa", "a"), "a");
    EXPECT_EQ(StringSearchAndReplace("say \"hi\"", "\"", "&quot;"), "say &quot;hi&quot;");
    EXPECT_EQ(StringSearchAndReplace("a\\b\\\\c", "\\", "/"), "a/b//c");
    EXPECT_EQ(StringSearchAndReplace("aab", "ab", "b"), "b");
    EXPECT_EQ(StringSearchAndReplace("xabcabcy", "abc", ""), "xy");
    EXPECT_EQ(StringSearchAndReplace("", "a", "b"), "");

    // Replacements that create new occurrences on either side, compared with the plain loop
    // on many small texts over a two-letter alphabet.
    std::mt19937 random(7);
    const List searches = {"a", "ab", "aab", "aba", "abab", "ba"};
    const List replacements = {"", "a", "b", "bb", "ba", "bab"};
    // Texts have 0 to 13 letters, short enough to print on failure, and the two-letter alphabet
    // makes overlapping matches frequent.
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (unsigned length = random() % 14; length > 0; --length)
            text.push_back(random() % 2 ? 'a' : 'b');
        const std::string& search = searches[random() % searches.size()];
        const std::string& replacement = replacements[random() % replacements.size()];
        // Pairs such as ab and bab are skipped because the reference loop would find its own
        // replacement for ever.
        if (replacement.find(search) != std::string::npos)
            continue;
        ASSERT_EQ(StringSearchAndReplace(text, search, replacement), replaceByRescanning(text, search, replacement))
            << text << " / " << search << " -> " << replacement;
    }

    // Calls the plain loop could never finish still end.
    EXPECT_EQ(StringSearchAndReplace("abc", "", "x"), "abc");
    // When the replacement contains the search text, the inserted part is not searched again, so
    // each hyphen is doubled once.
    EXPECT_EQ(StringSearchAndReplace("a-b-", "-", "--"), "a--b--");

    // Many replacements stay quick (the plain loop is quadratic here).
    const std::string quotes(200000, '"');
    // Each quote becomes the six characters of &quot;, so 200000 quotes give 1200000 characters.
    EXPECT_EQ(StringSearchAndReplace(quotes, "\"", "&quot;").size(), quotes.size() * 6);
}

TEST(StringTools, SearchingAndFiltering)
{
    EXPECT_TRUE(StringContains("hello", "ell"));
    EXPECT_FALSE(StringContains("hello", "L"));
    EXPECT_TRUE(StringStartWith("hello", ""));
    EXPECT_TRUE(StringStartWith("hello", "he"));
    EXPECT_FALSE(StringStartWith("hello", "el"));
    EXPECT_TRUE(StringEndsWith("abab", "ab"));
    EXPECT_FALSE(StringEndsWith("ab", "abab"));
    EXPECT_TRUE(StringEndsWith("x", ""));
    // The first filter keeps the listed characters and the second drops them.
    EXPECT_EQ(FilterStringOnlyCharacters("a1b2c3", "0123456789"), "123");
    EXPECT_EQ(FilterStringNotCharacters("a1b2c3", "abc"), "123");

    // Marks are replaced in pairs. An opening mark without a closing one stays as it is, and
    // inserted text is not scanned again, so {a} becomes {{a}} and goes no further.
    EXPECT_EQ(StringParseAndReplace("[b]x[/b] and [b]y[/b]", "[b]", "[/b]", "<b>", "</b>"),
              "<b>x</b> and <b>y</b>");
    EXPECT_EQ(StringParseAndReplace("*a* *b", "*", "*", "<i>", "</i>"), "<i>a</i> *b");
    EXPECT_EQ(StringParseAndReplace("{a}", "{", "}", "{{", "}}"), "{{a}}");
    EXPECT_EQ(StringParseAndReplace("(x", "(", ")", "[", "]"), "(x");
}

TEST(StringTools, FilesAndMaps)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zyl_strings_" + std::to_string(::getpid()))).string();
    // The length is given because the text contains a zero byte, at which the plain constructor
    // would stop. The line break must also come back unchanged, which shows that no text
    // conversion takes place.
    const std::string bytes("a\0b\r\nc", 6);
    ZylEngine::IO::FileStream::writeStringToFile(path, bytes);
    std::string out = "old";
    StringReadFromFile(path, out);
    std::filesystem::remove(path);
    EXPECT_EQ(out, bytes);
    try {
        StringReadFromFile(path, out);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Unable to open file '" + path + "'");
    }
    // The failed read must leave the earlier content of the output alone.
    EXPECT_EQ(out, bytes);

    const std::map<std::string, std::string> map = {{"key", "value"}};
    const std::string fallback = "fallback";
    EXPECT_EQ(GetStringFromMap(map, "key", true, fallback), "value");
    // Compares addresses: the function returns a reference to the caller's fallback itself, so the
    // fallback has to outlive the use of the result. A temporary passed here would leave the
    // reference dangling.
    EXPECT_EQ(&GetStringFromMap(map, "other", false, fallback), &fallback);
    try {
        GetStringFromMap(map, "other", true, fallback);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "String \"other\" not found in StringMap.");
    }
}
