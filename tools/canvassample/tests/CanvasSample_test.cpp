// The canvas viewer as a person uses it: under the test command's Xvfb, driven with xdotool.
// Every step waits on the log line it causes; the screenshots are kept under canvas-sample/ in
// the build tree.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProgram.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylInterface/Canvas.h"
#include "ZylInterface/FillStyle.h"
#include "ZylInterface/Rectangle2D.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both paths start from macros the build defines: the viewer's executable and this test's folder
// in the build tree.
const fs::path Viewer = ZYL_CANVAS_SAMPLE;
const fs::path Pictures = fs::path(ZYL_TEST_BINARY_DIR) / "canvas-sample";
constexpr float Pi = 3.14159265358979f;

using ProcessTest::readFile;

// Reads the whole file again on each call, so a caller that polls sees what the running viewer has
// added since. A last line without its line end is returned too.
std::vector<std::string> lines(const fs::path& file)
{
    std::vector<std::string> out;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

/// Output and exit code of a shell command line.
std::pair<std::string, int> run(const std::string& command)
{
    std::string out;
    // Stays -1 when the pipe cannot be opened. WIFEXITED is false for that value, so the caller
    // gets exit code -1, as it does for a shell ended by a signal.
    int status = -1;
    // The pipe carries standard output only; callers that also check the error text add 2>&1 to
    // the command.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        // Waits for the command to end, so its status is final here.
        status = ::pclose(pipe);
    }
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

/// The viewer running as a child (the process tests' child program) in its own folder, where it
/// writes its log.
class Program {
public:
    // The log name must match the one the viewer gives to initializeLog. The child changes into
    // the folder first, so the log lands there and a relative document name such as box.json is
    // found there.
    Program(const fs::path& folder, std::vector<std::string> args)
        : mLog(folder / "CanvasSample.log"),
          mChild(Viewer.string(), std::move(args), [folder] { return ::chdir(folder.c_str()) == 0; })
    {
    }
    /// The exit code, or -1 when it has not ended within the time.
    int wait(double seconds) { return mChild.wait(seconds); }

    /// The first log line at or after `from` holding the text, waiting for it; -1 after the time.
    long waitFor(const std::string& text, size_t from = 0, double seconds = 120.0)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        // The log is looked at before the clock is, so a time of 0.0 still gives one full look.
        // That suits a viewer that has already ended and will write no more.
        do {
            const std::vector<std::string> all = lines(mLog);
            for (size_t i = from; i < all.size(); ++i)
                if (all[i].find(text) != std::string::npos)
                    return long(i);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < end);
        return -1;
    }
    // Take this before causing an event and pass it to waitFor; otherwise an older line with the
    // same text would end the wait at once.
    size_t lineCount() const { return lines(mLog).size(); }
    std::vector<std::string> linesFrom(size_t from) const
    {
        std::vector<std::string> all = lines(mLog);
        return std::vector<std::string>(all.begin() + long(std::min(from, all.size())), all.end());
    }
    /// The program's visible window, once it has one.
    std::string window()
    {
        // Up to 200 tries with 50 ms between them, so about ten seconds plus the time xdotool
        // takes. The first id found is used; an empty string means that no window appeared.
        for (int i = 0; i < 200; ++i) {
            std::istringstream found(run("xdotool search --onlyvisible --pid " + std::to_string(mChild.pid()) + " 2>/dev/null").first);
            std::string id;
            if (found >> id)
                return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

private:
    fs::path mLog;
    ProcessTest::ChildProgram mChild;
};

ZylGraphics::Image loadPng(const fs::path& path)
{
    // Declared before the stream that reads from its buffer, so it outlives the stream.
    const std::string bytes = readFile(path);
    ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
    ZylGraphics::Image image;
    image.read(stream, "png");
    return image;
}

/// Red, green, blue of a pixel as bytes.
std::array<int, 3> rgb(const ZylGraphics::Image& image, int x, int y)
{
    const unsigned char* p = image.getPixelBytes(x, y);
    // These two formats store blue first, so bytes 0 and 2 change places. Every other format is
    // read as red first, and alpha is left out.
    if (image.getFormat() == ZylGraphics::PixelFormat::BGRA8 || image.getFormat() == ZylGraphics::PixelFormat::BGR8)
        return {p[2], p[1], p[0]};
    return {p[0], p[1], p[2]};
}

/// The bounds of the strong red pixels (the pen stroke and the picture's upper half): left,
/// top, right, bottom, the last two exclusive.
std::array<float, 4> redExtent(const ZylGraphics::Image& image)
{
    // Starts inside out, so the first red pixel sets all four edges: one at (10, 20) gives 10, 20,
    // 11, 21. With no red pixel the box stays inside out and its width is negative.
    std::array<float, 4> box{1e9f, 1e9f, -1e9f, -1e9f};
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const auto c = rgb(image, x, y);
            // Low green and blue are required as well as high red, which keeps white and grey
            // pixels such as light grid lines out of the box.
            if (c[0] > 180 && c[1] < 90 && c[2] < 90) {
                box[0] = std::min(box[0], float(x));
                box[1] = std::min(box[1], float(y));
                box[2] = std::max(box[2], float(x + 1));
                box[3] = std::max(box[3], float(y + 1));
            }
        }
    return box;
}

/// The two numbers of the n-th "(x, y)" of a log line.
std::pair<float, float> pairOf(const std::string& line, int n)
{
    size_t at = 0;
    // Each round starts just behind the bracket found before, so n = 1 lands in the second pair.
    // The line must hold at least n + 1 opening brackets.
    for (int i = 0; i <= n; ++i)
        at = line.find('(', at) + 1;
    float x = 0, y = 0;
    std::sscanf(line.c_str() + at, "%f, %f", &x, &y);
    return {x, y};
}

// Takes what follows the last space: "Callback onZoom: -3" gives -3. The line must end in a
// number, as std::stof throws otherwise.
float lastNumber(const std::string& line) { return std::stof(line.substr(line.rfind(' ') + 1)); }

class CanvasSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZylGraphics::registerImageCodecs();
        // The process id keeps test processes running at the same time out of each other's logs
        // and screenshots.
        folder = fs::temp_directory_path() / ("zyl-canvas-sample-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, so no old log line can
        // satisfy a wait.
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::create_directories(Pictures);
    }
    void TearDown() override { fs::remove_all(folder); }

    void needDisplay()
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    }

    /// Keeps the screenshot taken once the view has settled after its latest change under the
    /// name in the build tree.
    ZylGraphics::Image keep(Program& program, const std::string& name)
    {
        // Counts the same three callbacks as the viewer does for its "(view K)", so both numbers
        // agree. After six zoom steps and nothing else, the picture waited for is "(view 6)".
        int view = 0;
        for (const std::string& line : program.linesFrom(0))
            for (const char* change : {"Callback onPan: ", "Callback onZoom: ", "Callback onRotate: "})
                view += line.find(change) != std::string::npos;
        const size_t from = 0;
        // Searches from the start because the picture may have been logged before this call. The
        // closing bracket keeps view 1 from matching view 12. The viewer logs the line after
        // saving, so the file is there to copy.
        const long line = program.waitFor("(view " + std::to_string(view) + ")", from);
        EXPECT_GE(line, 0) << "no screenshot of view " << view;
        const fs::path kept = Pictures / (name + ".png");
        fs::copy_file(folder / "shot.png", kept, fs::copy_options::overwrite_existing);
        return loadPng(kept);
    }

    static void xdo(const std::string& arguments)
    {
        // ASSERT macros return without a value, so this helper and moveTo must stay void.
        ASSERT_EQ(run("xdotool " + arguments).second, 0) << arguments;
    }

    /// Moves the pointer over the window and waits until the widget has seen it there.
    static void moveTo(Program& program, const std::string& window, int x, int y)
    {
        // Spelled as the viewer logs a vector, with three decimals: "(420.000, 300.000)".
        const std::string seen = "onToolModeMouseMotion: (" + std::to_string(x) + ".000, " + std::to_string(y) + ".000)";
        const size_t from = program.lineCount();
        // The last position the widget reported, read before the pointer moves. If it is already
        // the target, the move causes no new motion line and a wait would run into its time limit.
        std::string last;
        for (const std::string& line : program.linesFrom(0))
            if (line.find("onToolModeMouseMotion: ") != std::string::npos)
                last = line;
        xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        if (last.find(seen) == std::string::npos) {
            ASSERT_GE(program.waitFor(seen, from), 0) << "the pointer did not arrive at " << x << ", " << y;
        }
    }

    fs::path folder;
};

} // namespace

// Exit codes tell the failures apart: 2 for a wrong command line, 1 for a document that cannot be
// shown.
TEST_F(CanvasSample, HelpBadOptionsAndUnreadableDocuments)
{
    const auto help = run(Viewer.string() + " --help 2>/dev/null");
    EXPECT_EQ(help.second, 0);
    EXPECT_EQ(help.first.rfind("usage: zyl-canvassample", 0), 0u) << help.first;
    const auto none = run(Viewer.string() + " 2>&1");
    EXPECT_EQ(none.second, 2);
    EXPECT_EQ(none.first.rfind("usage: zyl-canvassample", 0), 0u) << none.first;
    // In order: an unknown option, a missing value, a number below the minimum of 1, a number with
    // trailing text, a missing file name, two documents, and the demo together with a document.
    for (const char* bad :
         {"--bogus", "--frames", "--frames 0", "--frames 3x", "--screenshot", "a.json b.json", "--demo a.json"}) {
        const auto result = run(Viewer.string() + " " + bad + " 2>&1");
        EXPECT_EQ(result.second, 2) << bad;
        EXPECT_EQ(result.first.rfind("zyl-canvassample: ", 0), 0u) << bad << ": " << result.first;
        // The arguments are checked before the core is made, so none of its start-up lines may
        // show up.
        EXPECT_TRUE(std::string(result.first).find("Initializing") == std::string::npos) << "nothing started: " << bad;
    }
    // Needed only from here on: the viewer starts its graphics and input before it opens the
    // document, so even an unreadable one gets that far.
    needDisplay();
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // viewer starts.
    std::ofstream(folder / "broken.json") << "{ \"layers\": ";
    for (const std::string& document : {(folder / "missing.json").string(), (folder / "broken.json").string()}) {
        const auto result = run("cd " + folder.string() + " && " + Viewer.string() + " " + document + " --frames 2 2>&1");
        EXPECT_EQ(result.second, 1) << document;
        // Searched for anywhere in the output, not just at its start, since the core has already
        // started by then and may have written lines of its own.
        EXPECT_NE(result.first.find("zyl-canvassample: "), std::string::npos) << result.first;
    }
}

TEST_F(CanvasSample, ShowsTheDemoAndADocumentNamedOnTheCommandLine)
{
    needDisplay();
    // The demo: red stroke and picture over the dark ground, the grid's axes through the centre.
    {
        // No --demo is needed: --frames without a document implies it. The only picture is taken
        // at frame 20, just before the viewer quits.
        Program program(folder, {"--frames", "20", "--screenshot", (folder / "shot.png").string()});
        ASSERT_EQ(program.wait(240.0), 0);
        EXPECT_GE(program.waitFor("Canvas widget: 640 x 480 showing the demo", 0, 0.0), 0);
        const ZylGraphics::Image demo = keep(program, "demo");
        ASSERT_EQ(demo.getWidth(), 640);
        ASSERT_EQ(demo.getHeight(), 480);
        // The picture spans canvas x -220 to -40 and y -170 to -30. With the origin at client
        // (320, 240) and y up, that is x 100 to 280 and y 270 to 410, so the halves meet at y 340.
        EXPECT_EQ(rgb(demo, 150, 300), (std::array<int, 3>{255, 0, 0})) << "the picture's red half";
        EXPECT_EQ(rgb(demo, 150, 380), (std::array<int, 3>{0, 0, 255})) << "its blue half";
        EXPECT_LT(rgb(demo, 600, 40)[0], 80) << "the dark ground";
        EXPECT_GT(rgb(demo, 320, 40)[0], rgb(demo, 600, 40)[0] + 100) << "the grid's vertical axis";
        // The left edge comes from the picture, at x 100. The right one comes from the stroke,
        // whose last handle at canvas x 200 lies at client x 520.
        const auto red = redExtent(demo);
        EXPECT_LT(red[0], 110.0f);
        EXPECT_GT(red[2], 500.0f) << "the stroke reaches its last anchor";
    }
    // A document of one green rectangle, written as engine JSON text.
    {
        // Built with the library and written out as JSON, so the viewer's reading is tested
        // against the library's own writing.
        ZylEngine::Tools::RefPointer<ZylInterface::Canvas> canvas(new ZylInterface::Canvas());
        const std::string layer = canvas->addLayer(nullptr, "", "");
        auto* fill = new ZylInterface::SolidFillRenderer();
        fill->setFillColor(ZylEngine::Math::Color(0, 1, 0, 1));
        auto* style = new ZylInterface::FillStyle();
        style->addFillStyleRenderer(fill, "");
        auto* box = new ZylInterface::Rectangle2D();
        box->setRectangle(ZylEngine::Math::Rectangle(0, 0, 100, 50));
        box->setFillStyleCustom(style);
        box->setLineStyleNone();
        canvas->getLayer(layer)->addElement(box);
        ZylEngine::Tools::ValueMap map;
        canvas->writeToValueMap(map);
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(map, text);
        std::ofstream(folder / "box.json") << text;
    }
    // Removes the demo run's log, so the lines found below can only come from the second run.
    fs::remove(folder / "CanvasSample.log");
    Program program(folder, {"box.json", "--frames", "20", "--screenshot", (folder / "shot.png").string()});
    ASSERT_EQ(program.wait(240.0), 0);
    EXPECT_GE(program.waitFor("showing box.json", 0, 0.0), 0);
    const ZylGraphics::Image document = keep(program, "document");
    // Canvas (0, 0) to (100, 50) with y up: client x 320 to 420, y 190 to 240.
    EXPECT_EQ(rgb(document, 370, 215), (std::array<int, 3>{0, 255, 0}));
    // Both points lie 20 pixels outside the box, one to the left of it and one below, which
    // catches a wrong origin or a flipped y axis.
    EXPECT_NE(rgb(document, 300, 215), (std::array<int, 3>{0, 255, 0}));
    EXPECT_NE(rgb(document, 370, 260), (std::array<int, 3>{0, 255, 0}));
}

TEST_F(CanvasSample, TheWheelZoomsAboutThePointerAndWithAltRotates)
{
    needDisplay();
    // Without --frames the viewer keeps running and writes a new picture each time the view
    // settles.
    Program program(folder, {"--screenshot", (folder / "shot.png").string()});
    // Waiting for the first picture also makes sure the viewer is drawing before its window is
    // looked up and input is sent.
    const ZylGraphics::Image first = keep(program, "zoom-before");
    const std::string window = program.window();
    ASSERT_FALSE(window.empty());
    const float px = 420, py = 300;

    moveTo(program, window, 420, 300);
    size_t from = program.lineCount();
    for (int i = 1; i <= 6; ++i) {
        // Button 5 is one wheel step down. Each step waits for its own zoom value before the next
        // is sent.
        xdo("click 5");
        ASSERT_GE(program.waitFor("Callback onZoom: -" + std::to_string(i), from), 0) << "wheel step " << i;
    }
    const ZylGraphics::Image zoomed = keep(program, "zoom-after");
    std::vector<float> zooms;
    for (const std::string& line : program.linesFrom(from))
        if (line.find("Callback onZoom: ") != std::string::npos)
            zooms.push_back(lastNumber(line));
    // The full list is compared, so a step that was reported twice or skipped fails here even
    // though the waits above passed.
    EXPECT_EQ(zooms, (std::vector<float>{-1, -2, -3, -4, -5, -6}));

    // 0.8^6 = 0.262 about the pointer: every edge of the drawing moves towards it.
    const auto before = redExtent(first), after = redExtent(zoomed);
    const float ratio = std::pow(0.8f, 6.0f);
    EXPECT_NEAR((after[2] - after[0]) / (before[2] - before[0]), ratio, 0.03f * ratio);
    EXPECT_NEAR((after[3] - after[1]) / (before[3] - before[1]), ratio, 0.03f * ratio);
    // A point c moves to p + ratio * (c - p). A centre at x 310 with the pointer at 420 ends at
    // 420 - 0.262 * 110, about 391.
    EXPECT_NEAR((after[0] + after[2]) / 2, px + ratio * ((before[0] + before[2]) / 2 - px), 2.0f);
    EXPECT_NEAR((after[1] + after[3]) / 2, py + ratio * ((before[1] + before[3]) / 2 - py), 2.0f);

    // Alt held: the wheel turns the view instead, and the zoom stays.
    xdo("windowfocus --sync " + window);
    from = program.lineCount();
    xdo("keydown alt");
    // The key must be taken in before the wheel turns, or the step would count as a zoom.
    ASSERT_GE(program.waitFor("onToolModeKeyPressed", from), 0);
    from = program.lineCount();
    xdo("click 5");
    const long rotate = program.waitFor("Callback onRotate: ", from);
    ASSERT_GE(rotate, 0);
    // Released only after the rotation is logged, so Alt is surely down while the wheel step is
    // handled.
    xdo("keyup alt");
    // One step down turns the view by -Pi / 32, about -0.098 radians or 5.6 degrees.
    EXPECT_NEAR(lastNumber(program.linesFrom(size_t(rotate)).front()), -Pi / 32, 1e-4);
    for (const std::string& line : program.linesFrom(from))
        EXPECT_EQ(line.find("onZoom"), std::string::npos) << line;
}

TEST_F(CanvasSample, AMiddleDragPansAndClicksAndKeysReachTheTools)
{
    needDisplay();
    Program program(folder, {"--screenshot", (folder / "shot.png").string()});
    const ZylGraphics::Image first = keep(program, "pan-before");
    const std::string window = program.window();
    ASSERT_FALSE(window.empty());

    moveTo(program, window, 200, 400);
    size_t from = program.lineCount();
    xdo("mousedown 2");
    // Waits for the input manager's own line, as a pan gives the tools no press callback to wait
    // for. Moving earlier could look like plain pointer motion.
    ASSERT_GE(program.waitFor("Input: Mouse Center Button 1", from), 0);
    xdo("mousemove --window " + window + " 300 400");
    ASSERT_GE(program.waitFor("Callback onPan: ", from), 0);
    xdo("mouseup 2");
    ASSERT_GE(program.waitFor("Input: Mouse Center Button 0", from), 0);
    // Taken after the release has been logged, so the drag is over and its pan callbacks are all
    // counted.
    const ZylGraphics::Image panned = keep(program, "pan-after");
    for (const std::string& line : program.linesFrom(from))
        EXPECT_EQ(line.find("onToolMode"), std::string::npos) << "a pan is not the tools': " << line;
    const auto before = redExtent(first), after = redExtent(panned);
    // Indices 0 and 2 are the left and right edges, which follow the pointer's 100 pixels from x
    // 200 to 300. Indices 1 and 3 are top and bottom, which stay put.
    for (int i : {0, 2}) {
        EXPECT_NEAR(after[i] - before[i], 100.0f, 2.0f) << "edge " << i;
        EXPECT_NEAR(after[i + 1] - before[i + 1], 0.0f, 2.0f) << "edge " << i + 1;
    }

    // A left click at (420, 300): canvas x = 420 - 320 - 100 (the pan), y = 240 - 300.
    moveTo(program, window, 420, 300);
    from = program.lineCount();
    xdo("mousedown 1");
    const long press = program.waitFor("Callback onToolModeMousePressed: ", from);
    ASSERT_GE(press, 0);
    xdo("mouseup 1");
    ASSERT_GE(program.waitFor("Callback onToolModeMouseReleased: ", from), 0);
    // The press index counts from the start of the log, so the first line from there is the press
    // itself.
    const std::string line = program.linesFrom(size_t(press)).front();
    // The left button, number 1 for xdotool, is logged as 0. The window position follows, then the
    // canvas position.
    EXPECT_NE(line.find("onToolModeMousePressed: 0 ("), std::string::npos) << line;
    EXPECT_EQ(pairOf(line, 0), (std::pair<float, float>(420, 300))) << line;
    const auto canvas = pairOf(line, 1);
    EXPECT_NEAR(canvas.first, 0.0f, 1e-3) << line;
    EXPECT_NEAR(canvas.second, -60.0f, 1e-3) << line;

    // Keys go to the focused window, so the focus is set before the key is sent.
    xdo("windowfocus --sync " + window);
    from = program.lineCount();
    xdo("key a");
    EXPECT_GE(program.waitFor("Callback onToolModeKeyPressed: ", from), 0);
    EXPECT_GE(program.waitFor("Callback onToolModeKeyReleased: ", from), 0);
}
