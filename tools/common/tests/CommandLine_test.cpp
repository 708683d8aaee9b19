// The shared command-line behaviour, checked on the value parser and on every program built with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ZylTool/CommandLine.h"

namespace fs = std::filesystem;

namespace {

TEST(CommandLine, ValuesOutsideTheirRangeOrNotNumbersAreRefusedByName)
{
    struct Case {
        const char* text;
        bool whole;
    };
    // The cases fail for different reasons: "inf" and "nan" parse as doubles but are not finite,
    // "1e30" is finite but above 1000, "0" lies below 0.001, " 2" starts with a blank, the twenty
    // nines overflow long long, and 17 is one past the limit of 16.
    for (const Case& c : {Case{"inf", false}, Case{"-inf", false}, Case{"nan", false}, Case{"1e30", false},
                          Case{"abc", false}, Case{"", false}, Case{"3x", false}, Case{"0", false},
                          Case{"-3", false}, Case{" 2", false}, Case{"0", true}, Case{"-3", true}, Case{"1.5", true},
                          Case{"abc", true}, Case{"99999999999999999999", true}, Case{"17", true}}) {
        SCOPED_TRACE(c.text);
        try {
            if (c.whole)
                ZylTool::parseInteger("--lods", c.text, 1, 16);
            else
                ZylTool::parseNumber("--size", c.text, 0.001, 1000.0);
            // FAIL returns from the test, so the first value wrongly accepted ends the loop;
            // SCOPED_TRACE tells which one it was.
            FAIL() << "accepted";
        } catch (const ZylTool::UsageError& e) {
            const std::string message = e.what();
            EXPECT_NE(std::string::npos, message.find(c.whole ? "--lods" : "--size")) << message;
            EXPECT_NE(std::string::npos, message.find(std::string("'") + c.text + "'")) << message;
        }
    }
    EXPECT_EQ(2.5, ZylTool::parseNumber("--size", "2.5", 0.001, 1000.0));
    // Exponents are accepted, and both upper limits are inclusive: 1e3 equals the maximum of 1000,
    // as 16 does below.
    EXPECT_EQ(1000.0, ZylTool::parseNumber("--size", "1e3", 0.001, 1000.0));
    EXPECT_EQ(16, ZylTool::parseInteger("--lods", "16", 1, 16));
}

TEST(CommandLine, OptionsAreTakenByNameAndWhatRemainsMustBePositional)
{
    // Mixes both spellings, "--size=2" and "--lods 3", with positional arguments between them.
    // Each read removes its words, so after the flag and the two options only "cube" and
    // "out.mesh" remain; calling positional any earlier would throw on an option still in the
    // list.
    ZylTool::Arguments arguments({"cube", "--size=2", "out.mesh", "--lods", "3", "--flag"});
    EXPECT_TRUE(arguments.flag("--flag"));
    EXPECT_EQ(2.0, arguments.number("--size", 0.1, 10.0, 1.0));
    EXPECT_EQ(3, arguments.integer("--lods", 1, 16, 1));
    EXPECT_EQ(7, arguments.integer("--absent", 1, 16, 7));
    EXPECT_EQ((std::vector<std::string>{"cube", "out.mesh"}), arguments.positional(2, 2));

    ZylTool::Arguments unknown({"cube", "--frobnicate", "out.mesh"});
    EXPECT_THROW(unknown.positional(2, 2), ZylTool::UsageError);
    // "--lods" is the last word, so there is no value to take, and option throws instead of
    // reading past the end.
    ZylTool::Arguments missing({"cube", "--lods"});
    EXPECT_THROW(missing.option("--lods"), ZylTool::UsageError);
    // "mesh9" begins with the allowed word "mesh", so this also shows that choice compares whole
    // words.
    ZylTool::Arguments choice({"--kind", "mesh9"});
    EXPECT_THROW(choice.choice("--kind", {"mesh", "mesh5"}, "mesh5"), ZylTool::UsageError);
}

// What one run left behind: the exit status, or -1 if the shell did not exit normally, and the
// full text of both output streams.
struct Outcome {
    int status;
    std::string out, err;
};

/// A fresh, empty folder under the system's temp folder, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        // Two random numbers make a clash with a test process running at the same time unlikely;
        // create_directories would accept an existing folder without complaint.
        mPath = fs::temp_directory_path() / ("zyl-tools-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(mPath);
    }
    ~TempFolder()
    {
        // The overload taking an error_code is used because an exception leaving a destructor
        // would end the whole test process. A folder that cannot be removed is therefore left
        // behind without a message.
        std::error_code ignored;
        fs::remove_all(mPath, ignored);
    }
    const fs::path& path() const { return mPath; }

private:
    fs::path mPath;
};

// A file that is missing or cannot be opened reads as empty text, so an empty result alone does
// not prove that the file exists.
std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

/// Runs bin/<program> with the arguments (passed to the shell as they stand) in the folder;
/// `wrapper` is a command it runs under ("setpriv ...").
Outcome run(const fs::path& folder, const std::string& program, const std::string& arguments,
            const std::string& wrapper = "")
{
    // The captured output goes beside the folder, not into it, so that isEmpty(folder) sees just
    // what the program wrote. The names derive from the folder's random name, which keeps parallel
    // runs apart.
    const fs::path out = folder.parent_path() / (folder.filename().string() + ".out");
    const fs::path err = folder.parent_path() / (folder.filename().string() + ".err");
    // The arguments stay unquoted so that the shell splits them and resolves quotes inside them:
    // "--save ''" reaches the program as two words, the second one empty. The folder and program
    // paths are in single quotes, so blanks in them do no harm, but a single quote would break the
    // command. If cd fails, the program is not started.
    const std::string command = "cd '" + folder.string() + "' && " + wrapper + " '" ZYL_TEST_BINARY_DIR "/bin/" +
                                program + "' " + arguments + " > '" + out.string() + "' 2> '" + err.string() + "'";
    const int status = std::system(command.c_str());
    Outcome result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(err)};
    fs::remove(out);
    fs::remove(err);
    return result;
}

bool isEmpty(const fs::path& folder)
{
    // A default-constructed directory_iterator is the end iterator, so the two are equal when the
    // folder has no first entry.
    return fs::directory_iterator(folder) == fs::directory_iterator();
}

struct Program {
    const char* name;
    /// A complete command line with --help where a path would go: help wins, nothing is written.
    const char* helpInPlaceOfAPath;
    /// One bad value and the text the error must name.
    const char* badValue;
    const char* named;
};

// The rows using /proc/zyl-no rely on procfs refusing new folders even to root, so creating the
// output fails whoever runs the tests. A new program in bin/ needs a row here, or
// EveryProgramInBinAnswersLikeTheRest fails.
const Program Programs[] = {
    {"zyl-pack", "pack media --help", "pack missing-folder out.zpk", "missing-folder"},
    {"zyl-meshwriter", "cube --help --size 2", "cube out.mesh --size inf", "--size"},
    {"zyl-terrain", "description.json --help", "missing.json out", "missing.json"},
    {"zyl-sample", "--window --screenshot --help", "--frames abc", "--frames"},
    {"zyl-checker", "--help", "out.png --size 3", "--size"},
    {"zyl-particles", "media --help", "missing-media out", "missing-media"},
    {"zyl-magicparticles", "media --help", "missing-media out", "missing-media"},
    {"zyl-trees", "generator --help", "generator out.treegen --version 6", "--version"},
    {"zyl-audiofixtures", "--help corpus", "out bogus", "bogus"},
    {"zyl-charmedia", "out --help", "/proc/zyl-no/out", "/proc/zyl-no/out"},
    {"zyl-simulationmedia", "out --help fixture", "/proc/zyl-no/out", "/proc/zyl-no/out"},
    {"zyl-structuremedia", "--help out", "/proc/zyl-no/out", "/proc/zyl-no/out"},
    {"zyl-webseed", "media --help seed", "/proc/zyl-no/media seed", "/proc/zyl-no/media"},
    {"zyl-imagefixtures", "out --help", "/proc/zyl-no/out", "/proc/zyl-no/out"},
    {"zyl-guimedia", "out --help", "/proc/zyl-no/out", "/proc/zyl-no/out"},
    {"zyl-fuzzseeds", "corpus --help", "/proc/zyl-no/corpus", "/proc/zyl-no/corpus"},
    {"zyl-simulationseeds", "corpus --help", "/proc/zyl-no/corpus", "/proc/zyl-no/corpus"},
    {"zyl-pagingseeds", "corpus --help", "/proc/zyl-no/corpus", "/proc/zyl-no/corpus"},
    {"zyl-terrainseeds", "corpus --help", "/proc/zyl-no/corpus", "/proc/zyl-no/corpus"},
    {"zyl-canvasseeds", "corpus --help", "/proc/zyl-no/corpus", "/proc/zyl-no/corpus"},
    {"zyl-coresample", "--window --screenshot --help", "--vignette 2", "--vignette"},
    {"zyl-canvassample", "doc.json --help", "--frames abc", "--frames"},
    {"zyl-xclose", "--help 5", "0x12z", "0x12z"},
};

TEST(Programs, HelpNoArgumentsAndABadValueBehaveAlike)
{
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        TempFolder folder;
        for (const char* help : {"--help", "-h", program.helpInPlaceOfAPath}) {
            SCOPED_TRACE(help);
            const Outcome r = run(folder.path(), program.name, help);
            EXPECT_EQ(0, r.status);
            // rfind with position 0 can match only at the very start, so comparing its result with
            // 0 is a "starts with" test. The other tests use the same form.
            EXPECT_EQ(0u, r.out.rfind(std::string("usage: ") + program.name, 0)) << r.out;
            EXPECT_NE(std::string::npos, r.out.find("--help")) << r.out;
            EXPECT_EQ("", r.err);
            EXPECT_TRUE(isEmpty(folder.path())) << "help wrote into the folder";
        }

        // Without arguments the usage text is an error: it goes to stderr with status 2 and stdout
        // stays empty, the reverse of the help runs above.
        const Outcome none = run(folder.path(), program.name, "");
        EXPECT_EQ(2, none.status);
        EXPECT_EQ("", none.out);
        EXPECT_EQ(0u, none.err.rfind(std::string("usage: ") + program.name, 0)) << none.err;

        const Outcome unknown = run(folder.path(), program.name, "--frobnicate x y");
        EXPECT_EQ(2, unknown.status);
        EXPECT_NE(std::string::npos, unknown.err.find("'--frobnicate'")) << unknown.err;
        EXPECT_NE(std::string::npos, unknown.err.find("usage: ")) << unknown.err;

        const Outcome bad = run(folder.path(), program.name, program.badValue);
        // Both codes are allowed because the rows fail at different stages: a value refused while
        // parsing gives 2, while a missing input or an output folder that cannot be created may
        // surface in the work itself and give 1.
        EXPECT_TRUE(bad.status == 1 || bad.status == 2) << bad.status;
        EXPECT_EQ(0u, bad.err.rfind(std::string(program.name) + ": ", 0)) << bad.err;
        EXPECT_NE(std::string::npos, bad.err.find(program.named)) << bad.err;
        EXPECT_TRUE(isEmpty(folder.path())) << "a refused run wrote into the folder";
    }
}

// bin/ holds the programs a person runs, and every one of them is in the table above (or is the
// test host below); a helper that only another program starts lives in libexec/ beside it and
// refuses to be run by hand.
TEST(Programs, EveryProgramInBinAnswersLikeTheRest)
{
    for (const auto& entry : fs::directory_iterator(ZYL_TEST_BINARY_DIR "/bin")) {
        const std::string name = entry.path().filename().string();
        // Skips folders and files without the "zyl-" prefix, so other things that end up in bin/
        // need no row.
        if (name.rfind("zyl-", 0) != 0 || !entry.is_regular_file())
            continue;
        // The host is accepted by name because it has a test of its own,
        // TheServerHostAnswersHelpAndNamesABadValue.
        bool known = name == "zyl-serverhost";
        for (const Program& program : Programs)
            known = known || name == program.name;
        EXPECT_TRUE(known) << name << " is in bin/ but not in the table of programs";
    }
    TempFolder folder;
    const std::string checker = ZYL_TEST_BINARY_DIR "/libexec/zyl-hlsl-check";
    // Checked with ASSERT first, so a helper that was not built is reported as missing and not as
    // a wrong exit status from the shell.
    ASSERT_TRUE(fs::is_regular_file(checker));
    for (const char* arguments : {"", " --help"}) {
        SCOPED_TRACE(arguments);
        // Descriptor 3 is closed so that the helper starts without one, whatever the test process
        // has open there. Stderr is joined to stdout because popen reads a single stream.
        const std::string command = "cd '" + folder.path().string() + "' && '" + checker + "'" + arguments +
                                    " 3>&- 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[512];
        // Reads until end of file before pclose, so the helper cannot block on a full pipe while
        // the test waits for it to exit.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        EXPECT_NE(out.find("not run by hand"), std::string::npos) << out;
        EXPECT_TRUE(isEmpty(folder.path()));
    }
}

// The test host runs with its defaults when no options are given, so it is not in the table;
// its help and its refusals behave as everywhere else.
TEST(Programs, TheServerHostAnswersHelpAndNamesABadValue)
{
    TempFolder folder;
    const Outcome help = run(folder.path(), "zyl-serverhost", "--help");
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.rfind("usage: zyl-serverhost", 0)) << help.out;
    EXPECT_EQ("", help.err);
    // A save or root folder that does not exist, or is a file, is a bad value too.
    for (const char* bad : {"--port abc", "--seconds -3", "--priority 9", "--synthetic 1e30", "--save ''",
                            "--save ' '", "--save no-such-save", "--save /proc/zyl-no/save", "--save /dev/null",
                            "--root no-such-root", "--root /dev/null"}) {
        SCOPED_TRACE(bad);
        // A run time, so a value taken for good ends the host instead of leaving it running.
        const std::string arguments = bad;
        const Outcome r = run(folder.path(), "zyl-serverhost", arguments + " --seconds 5");
        EXPECT_EQ(2, r.status);
        // The option's name is the text before the first blank: "--port abc" must produce an error
        // that mentions "--port".
        EXPECT_NE(std::string::npos, r.err.find(arguments.substr(0, arguments.find(' ')))) << r.err;
        // The value itself is named as given, between quotes.
        std::string value = arguments.substr(arguments.find(' ') + 1);
        // Quotes around a value are meant for the shell and never reach the program, so they come
        // off before the comparison. "--save ' '" is expected to be reported with a single blank
        // between the quotes, while "--save ''" becomes empty and skips the check below.
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) {
            EXPECT_NE(std::string::npos, r.err.find("'" + value + "'")) << r.err;
        }
    }
    // A save or root folder the host cannot read (its mode, or a folder on its way) is a bad
    // value too, with the reason, not an empty world. Root reads every folder whatever its mode,
    // so a test run by root runs the host as a user without that right.
    TempFolder locked;
    // The mode is set explicitly, whatever the umask, so that the unprivileged user can pass
    // through this folder and is stopped by the locked ones inside it.
    fs::permissions(locked.path(), fs::perms(0755));
    fs::create_directories(locked.path() / "shut" / "save");
    fs::create_directories(locked.path() / "save");
    // Comes after both folders were created, since nothing could be made inside "shut" once its
    // mode is none, except by root. "save" is unreadable itself; "shut/save" is readable but lies
    // behind a folder that cannot be searched.
    fs::permissions(locked.path() / "shut", fs::perms::none);
    fs::permissions(locked.path() / "save", fs::perms::none);
    // Under root, setpriv switches to user and group 65534, drops the extra groups and clears the
    // inheritable capabilities. For an ordinary user the wrapper is empty and the command runs as
    // it stands.
    const std::string unprivileged =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all" : "";
    // Three combinations run: --save with both folders, and --root with the directly locked one.
    for (const std::string option : {"--save", "--root"})
        for (const fs::path& value : {locked.path() / "save", locked.path() / "shut" / "save"}) {
            if (option == "--root" && value.parent_path() != locked.path())
                continue; // (behind a folder it cannot search, a root is no folder it can see)
            SCOPED_TRACE(option + " " + value.string());
            const Outcome r =
                run(folder.path(), "zyl-serverhost", option + " '" + value.string() + "' --seconds 5", unprivileged);
            EXPECT_EQ(2, r.status) << r.out.substr(0, 2000);
            EXPECT_NE(std::string::npos, r.err.find(option + ": '" + value.string() + "'")) << r.err;
            EXPECT_NE(std::string::npos, r.err.find("Permission denied")) << r.err;
        }
    // Gives the modes back so that TempFolder's destructor can list and delete the tree. An
    // ordinary user cannot open a folder with mode none, and the failed removal would go
    // unnoticed.
    fs::permissions(locked.path() / "shut", fs::perms(0755));
    fs::permissions(locked.path() / "save", fs::perms(0755));

    const Outcome unknown = run(folder.path(), "zyl-serverhost", "--frobnicate x");
    EXPECT_EQ(2, unknown.status);
    EXPECT_NE(std::string::npos, unknown.err.find("'--frobnicate'")) << unknown.err;
    EXPECT_TRUE(isEmpty(folder.path()));

    // An empty save folder that exists is an empty world: the host starts (its first line is
    // its port) and ends after its run time.
    TempFolder save;
    const Outcome empty = run(folder.path(), "zyl-serverhost", "--save '" + save.path().string() + "' --seconds 0.2");
    EXPECT_EQ(0, empty.status) << empty.err;
    EXPECT_EQ("", empty.err);
    // atoi reads the digits at the start and stops at the line's end, so later lines of output do
    // not matter; text that is no number gives 0 and fails.
    EXPECT_GT(std::atoi(empty.out.c_str()), 0) << empty.out;
    EXPECT_TRUE(isEmpty(folder.path()));
}

TEST(Programs, MeshWriterRefusesEachBadValueByName)
{
    TempFolder folder;
    struct Case {
        const char* arguments;
        const char* named;
    };
    // The cases cover values out of range, values that are not numbers, an unknown kind and an
    // unknown shape. In the last one "--no-index" is refused in combination with the kind "mesh".
    // All must end with 2, the status for wrong usage, before a.mesh is written.
    for (const Case& c : {Case{"cube a.mesh --size inf", "--size"}, Case{"cube a.mesh --size 1e30", "--size"},
                          Case{"cube a.mesh --size 0", "--size"}, Case{"cube a.mesh --size -3", "--size"},
                          Case{"cube a.mesh --lods 0", "--lods"}, Case{"cube a.mesh --lods abc", "--lods"},
                          Case{"cube a.mesh --kind mesh9", "--kind"}, Case{"sphere a.mesh", "'sphere'"},
                          Case{"cube a.mesh --kind mesh --no-index", "--no-index"}}) {
        SCOPED_TRACE(c.arguments);
        const Outcome r = run(folder.path(), "zyl-meshwriter", c.arguments);
        EXPECT_EQ(2, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.named)) << r.err;
    }
    EXPECT_TRUE(isEmpty(folder.path()));
    // The character mode is part of the usage and writes its three parts into a new folder.
    EXPECT_NE(std::string::npos, run(folder.path(), "zyl-meshwriter", "--help").out.find("character <folder>"));
    // Neither "parts" nor "new" exists yet, so the program has to create the whole path.
    ASSERT_EQ(0, run(folder.path(), "zyl-meshwriter", "character parts/new").status);
    for (const char* part : {"body.mesh", "shirt.mesh", "hat.mesh"})
        EXPECT_TRUE(fs::is_regular_file(folder.path() / "parts" / "new" / part)) << part;
}

TEST(Programs, SampleRefusesBadFrameCounts)
{
    TempFolder folder;
    // "1e3" is refused although it is a valid number, because a frame count must be whole.
    // 99999999999 would fit into a long long, so it takes an upper limit, not an overflow while
    // parsing, to refuse it.
    for (const char* frames : {"abc", "-3", "0", "1e3", "99999999999"}) {
        SCOPED_TRACE(frames);
        const Outcome r = run(folder.path(), "zyl-sample", std::string("--frames ") + frames);
        EXPECT_EQ(2, r.status);
        EXPECT_NE(std::string::npos, r.err.find(std::string("--frames: '") + frames + "'")) << r.err;
    }
    EXPECT_TRUE(isEmpty(folder.path()));
}

TEST(Programs, SampleWritesAScreenshotWithoutExtensionAsAPNGFile)
{
    // A missing display fails the test instead of skipping it, so a machine without one cannot
    // pass unnoticed.
    if (!std::getenv("DISPLAY"))
        GTEST_FAIL() << "no DISPLAY: the sample's window needs an X display";
    TempFolder folder;
    const Outcome r = run(folder.path(), "zyl-sample", "--frames 3 --screenshot noext");
    ASSERT_EQ(0, r.status) << r.err;
    ASSERT_TRUE(fs::is_regular_file(folder.path() / "noext"));
    const std::string bytes = readText(folder.path() / "noext");
    // Compares the first four bytes of the PNG signature, which shows that the format does not
    // depend on the file's name. The hex escape ends after 89 because P is not a hex digit.
    EXPECT_EQ(0u, bytes.rfind("\x89PNG", 0));
    // The intermediate file must be gone once the screenshot has its final name.
    EXPECT_FALSE(fs::exists(folder.path() / "noext.saving.png"));
}

// The spacing is part of the tests: replaced searches for exact pieces such as "page-size" : 64,
// blanks and line breaks included. The page range 0 to 1 is what makes the later test expect four
// pages.
const char* const GoodDescription = R"({
  "page-size" : 64 , "child-pages" : 2 , "page-resolution" : 8 , "texture-resolution" : 8 ,
  "heights" : [ { "class" : "FractalNoiseTerrainGeneratorLayer",
                  "properties" : { "blendmode" : "Set", "frequency" : 0.5 , "height" : 10 } } ] ,
  "pages" : [ { "lod" : 0 , "from" : 0 , "to" : 1 } ]
})";

// Changes the first match only. If `from` is not found, the expectation records it and replace
// then throws out_of_range because the position is npos, so an edit to the description cannot
// leave a case running on unchanged text.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return text.replace(at, from.size(), to);
}

TEST(Programs, TerrainDescriptionsAreCheckedByName)
{
    TempFolder folder;
    struct Case {
        std::string description;
        const char* named;
    };
    const std::string good = GoodDescription;
    // Each case breaks one thing in the good description and lists the words the error must
    // contain. Renaming "pages" to "pagez" also leaves "pages" missing, yet the unknown key has to
    // be named. The case that removes "pages" takes the preceding comma and line break too, so the
    // JSON stays well formed.
    const Case cases[] = {
        {replaced(good, "\"page-size\" : 64", "\"page-size\" : 0"), "\"page-size\""},
        {replaced(good, "\"child-pages\" : 2", "\"child-pages\" : 0"), "\"child-pages\""},
        {replaced(good, "\"from\" : 0 , \"to\" : 1", "\"from\" : 2 , \"to\" : 1"), "\"from\" (2) is above \"to\" (1)"},
        {replaced(good, "\"frequency\" : 0.5", "\"wobble\" : 0.5"), "no property \"wobble\""},
        {replaced(good, "\"Set\"", "\"Blend\""), "\"blendmode\" is \"Blend\"; it must be one of Set,Add,Multiply,Subtract"},
        {replaced(good, "\"pages\" : [ { \"lod\" : 0 , \"from\" : 0 , \"to\" : 1 } ]", "\"pagez\" : [ ]"),
         "unknown key \"pagez\""},
        {replaced(good, ",\n  \"pages\" : [ { \"lod\" : 0 , \"from\" : 0 , \"to\" : 1 } ]", ""), "\"pages\" is missing"},
        {replaced(good, "FractalNoiseTerrainGeneratorLayer", "NoSuchLayer"), "no layer class \"NoSuchLayer\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // All cases share one folder and overwrite the same description, so output left by one
        // case would be noticed in the checks below.
        writeText(folder.path() / "description.json", c.description);
        const Outcome r = run(folder.path(), "zyl-terrain", "description.json out");
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find("description.json: ")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.named)) << r.err;
        EXPECT_FALSE(fs::exists(folder.path() / "out"));
        // Only the description is left: no half-written folder beside the root.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()));
    }
}

TEST(Programs, TerrainReplacesOnlyItsOwnOutputAndLeavesForeignFoldersIntact)
{
    TempFolder folder;
    writeText(folder.path() / "description.json", GoodDescription);
    // A root holding someone else's TerrainOutput is refused and left as it was.
    writeText(folder.path() / "root" / "TerrainOutput" / "keep.txt", "mine");
    const Outcome foreign = run(folder.path(), "zyl-terrain", "description.json root");
    EXPECT_EQ(1, foreign.status);
    EXPECT_NE(std::string::npos, foreign.err.find("root: not empty")) << foreign.err;
    EXPECT_EQ("mine", readText(folder.path() / "root" / "TerrainOutput" / "keep.txt"));

    // A new root is created; a second run replaces the first one's pages.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // The second pass meets a root that is not empty, like the foreign one above, but must
        // succeed because the content is the program's own earlier output.
        const Outcome r = run(folder.path(), "zyl-terrain", "description.json made/pages");
        ASSERT_EQ(0, r.status) << r.err;
        // The range from 0 to 1 includes both ends and applies in both directions, so 2 x 2 = 4
        // pages, the four names listed below.
        EXPECT_NE(std::string::npos, r.out.find("4 pages written to ")) << r.out;
        for (const char* page : {"0_0", "1_0", "0_1", "1_1"}) {
            EXPECT_TRUE(fs::is_regular_file(folder.path() / "made/pages/lod-0/height" / (std::string(page) + "_.data")));
            EXPECT_TRUE(fs::is_regular_file(folder.path() / "made/pages/lod-0/texture/land" / (std::string(page) + ".jpg")));
            EXPECT_TRUE(fs::is_regular_file(folder.path() / "made/pages/lod-0/texture/sea" / (std::string(page) + ".jpg")));
        }
        // The pages belong directly under the given root, without a folder of that name in
        // between.
        EXPECT_FALSE(fs::exists(folder.path() / "made/pages/TerrainOutput"));
        // Nothing is left beside the root.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(folder.path() / "made"), fs::directory_iterator()));
    }
    EXPECT_EQ("", run(folder.path(), "zyl-terrain", "--quiet description.json made/pages").out);
}

TEST(Programs, MagicParticlesWriteWhatTheyNeedIntoAnEmptyFolder)
{
    TempFolder folder;
    // The media path is absolute and quoted for the shell, while "out" is relative to the
    // temporary folder in which run starts the program.
    const Outcome r = run(folder.path(), "zyl-magicparticles", "'" ZYL_TEST_SOURCE_DIR "/media' out");
    ASSERT_EQ(0, r.status) << r.err;
    for (const char* file : {"particlesystems/magic_idle.particlesystem", "particlesystems/magic_activate.particlesystem",
                             "textures/pollen.png"})
        EXPECT_TRUE(fs::is_regular_file(folder.path() / "out" / file)) << file;
}

TEST(Programs, PackerNamesTheArchiveNotItsTemporaryFile)
{
    TempFolder folder;
    writeText(folder.path() / "in" / "a.txt", "a");
    fs::create_directories(folder.path() / "blocked");
    // The archive's path is a folder: the rename into place fails.
    const Outcome r = run(folder.path(), "zyl-pack", "pack in blocked");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.rfind("zyl-pack: blocked: ", 0)) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find(".tmp")) << r.err;
    // A temporary file left after the failed rename would show up here as a name starting with
    // "blocked."; the folder "blocked" itself has no dot and does not match.
    for (const auto& item : fs::directory_iterator(folder.path()))
        EXPECT_EQ(item.path().filename().string().rfind("blocked.", 0), std::string::npos) << item.path();

    // Another run's temporary beside the archive does not stand in the way.
    writeText(folder.path() / "out.zpk.tmp" / "held", "another run's");
    const Outcome packed = run(folder.path(), "zyl-pack", "pack in out.zpk");
    ASSERT_EQ(0, packed.status) << packed.err;
    // The count is 1 because "in" holds just a.txt; the folder itself is not counted.
    EXPECT_NE(std::string::npos, packed.out.find("1 files packed into out.zpk")) << packed.out;
}

} // namespace
