// The About window's frames against the main menu's: the menu alone, About open on its
// Development and Patron Supporters pages with the ordinary team and supporter texts (the
// archive's live-data copies), and the same pages after a web site answer whose texts (names,
// titles, contributions, descriptions) are 1 MiB long each. The program runs in-process on its
// Direct3D 9 renderer over OpenGL in a private X server with no web site answering, each frame
// stepped by 1/60 s. Each frame is timed by the main thread's CPU clock with the renderer drained
// before it (MainThreadClock.h), so the software rasteriser's wall time does not hide the work,
// and by its wall clock beside it, which shows the main thread waiting; the goal holds on both.
// A side whose state is not shown (About open on the side's page with the side's texts, or
// closed for the menu) stops the benchmark.
//
// A round runs every side once, in page order in even rounds and in reverse in odd ones; each
// side first settles for a few untimed frames, then times its frames. The report per side is
// the median over the rounds of the round's median frame, the frames a second that main-thread
// time allows, and the ratios of the medians against the menu and against About with ordinary
// texts (goal: About with 1 MiB texts costs about what it costs with ordinary texts, and keeps
// 10 frames a second wherever the menu does).
//
//   about_bench [--rounds N] [--frames N]     (default 12 rounds of 30 frames a side)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchEnvironment.h"
#include "BenchProgram.h"
#include "MainThreadClock.h"
#include "PrivateDisplay.h"
#include "SerkalaCharacterDemo/AboutWindow.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SiteAnswers.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGUI/GuiManager.h"
#include "support/Interleaved.h"

namespace {

using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
constexpr int SettleFrames = 5;

/// The characters held by the text widgets under the widget, and the longest of them.
void countText(ZylGUI::Widget* widget, size_t& total, size_t& longest)
{
    if (widget->getClassName() == "TextWidget") {
        total += widget->getText().size();
        longest = std::max(longest, widget->getText().size());
    }
    for (const auto& child : widget->getChildren())
        countText(child.get(), total, longest);
}

struct Side {
    const char* name;
    bool megabyte;  ///< the grown texts (else the ordinary ones)
    int tab;        ///< About's page; -1: About closed, the menu alone
    DemoBench::MainThreadSamples rounds;  ///< each round's median frame, main-thread CPU and wall seconds
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = DemoBench::roundsArgument(argc, argv, 12);
    int frames = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--frames")
            frames = std::max(1, std::atoi(argv[i + 1]));
    try {
        ZylTestDisplay::PrivateDisplay display("1280x1024x24");
        DemoBench::requireDisplay();
        DemoBench::TempHome home("serkala-about-bench");
        std::filesystem::current_path(home.work());
        ::setenv("SERKALA_WEB_SITE", DemoTest::closedAddress().c_str(), 1);
        const double loadBefore = DemoBench::loadAverage();

        SerkalaCharacterDemo::SerkalaCharacterDemo* application = DemoBench::makeProgram();
        application->initialize();
        for (int i = 0; i < 30; ++i)
            application->runFrame(1.0f / 60.0f);
        SerkalaCharacterDemo::AboutWindow* about = application->getAboutWindow();
        if (!about)
            throw std::runtime_error("the program has no About window");
        auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*application->getService("MessageService"));

        // The ordinary channels are the archive's copies the program started with; the grown
        // ones differ in the team's and the supporters' texts.
        const ValueMap ordinary = application->getLiveApplicationData();
        ValueMap megabyte = ordinary;
        for (const char* name : {"development-team", "patron-supporters"}) {
            if (!ordinary.count(name))
                throw std::runtime_error(std::string("the program started without the channel ") + name);
            megabyte[name] = DemoTest::grownTexts(ordinary.at(name));
        }

        // Brings the program to the side's state: the texts the web site answered, About
        // opened (which builds its pages from them) on the side's page, or closed.
        int shownTexts = 0;  // 0 ordinary, 1 megabyte
        bool open = false;
        int shownTab = -1;
        auto enter = [&](const Side& side) {
            const int texts = side.megabyte ? 1 : 0;
            if (side.tab < 0) {
                if (open)
                    about->getCloseButton()->onClicked(ZylEngine::Math::Vector2(1.0f, 1.0f));
                open = false;
                return;
            }
            if (texts != shownTexts) {
                messages.broadcastMessage("Application.SetLiveMessageData",
                                          ValueMap{{"channels", Variant(side.megabyte ? megabyte : ordinary)}});
                shownTexts = texts;
                open = false;
            }
            if (!open || !about->getWindow()->getVisible()) {
                application->onAboutPressed(nullptr, ZylGUI::ValueList());
                open = true;
                shownTab = -1;
            }
            if (shownTab != side.tab) {
                about->getTabList()->setSelected(side.tab, true, false);
                shownTab = side.tab;
            }
        };

        std::vector<Side> sides = {
            {"main menu", false, -1, {}},
            {"About Development, ordinary texts", false, 1, {}},
            {"About Supporters, ordinary texts", false, 2, {}},
            {"About Development, 1 MiB texts", true, 1, {}},
            {"About Supporters, 1 MiB texts", true, 2, {}},
        };
        // The side's state, shown: About open on its page with its texts (the page holds more text
        // with the grown texts than with the ordinary ones, which the first pass meets first), or
        // closed.
        size_t ordinaryText[3] = {0, 0, 0};
        auto shown = [&](const Side& side) {
            if (side.tab < 0)
                return !about->getWindow()->getVisible();
            if (!about->getWindow()->getVisible() || about->getTabList()->getFirstSelected() != side.tab)
                return false;
            size_t total = 0, longest = 0;
            countText(side.tab == 1 ? static_cast<ZylGUI::Widget*>(about->getDevelopmentPage())
                                    : static_cast<ZylGUI::Widget*>(about->getSupportersPage()),
                      total, longest);
            if (!side.megabyte) {
                ordinaryText[side.tab] = total;
                return total > 0;
            }
            return total > ordinaryText[side.tab];
        };
        const DemoBench::MainThreadClock clock;
        auto run = [&](Side& side, bool keep) {
            enter(side);
            for (int i = 0; i < SettleFrames; ++i)
                application->runFrame(1.0f / 60.0f);
            DemoBench::MainThreadSamples times;
            for (int i = 0; i < frames; ++i)
                times.push_back(clock.time([&] { application->runFrame(1.0f / 60.0f); }));
            DemoBench::check(shown(side), std::string("the side \"") + side.name + "\" is not what the program shows");
            if (keep)
                side.rounds.push_back({ZylBench::median(times.cpu), ZylBench::median(times.wall)});
        };
        // One untimed round first; then the text the pages hold, for the report.
        for (Side& side : sides)
            run(side, false);
        std::vector<std::string> held;
        for (Side& side : sides) {
            if (side.tab < 0)
                continue;
            enter(side);
            size_t total = 0, longest = 0;
            countText(side.tab == 1 ? static_cast<ZylGUI::Widget*>(about->getDevelopmentPage())
                                    : static_cast<ZylGUI::Widget*>(about->getSupportersPage()),
                      total, longest);
            char line[160];
            std::snprintf(line, sizeof line, "%-40s text widgets hold %zu characters, the longest %zu", side.name,
                          total, longest);
            held.push_back(line);
        }
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0)
                for (Side& side : sides)
                    run(side, true);
            else
                for (auto side = sides.rbegin(); side != sides.rend(); ++side)
                    run(*side, true);
        }

        std::printf("About against the main menu: %d rounds of %d frames a side (after %d untimed), order alternating\n",
                    rounds, frames, SettleFrames);
        std::printf("load average (1 min): %.2f before, %.2f after\n", loadBefore, DemoBench::loadAverage());
        for (const std::string& line : held)
            std::printf("%s\n", line.c_str());
        std::printf("main thread per frame (median over rounds of each round's median frame):\n");
        const double menu = ZylBench::median(sides[0].rounds.cpu), menuWall = ZylBench::median(sides[0].rounds.wall);
        for (const Side& side : sides) {
            const double median = ZylBench::median(side.rounds.cpu), wall = ZylBench::median(side.rounds.wall);
            std::printf("  %-40s CPU %8.3f ms (%7.1f frames/s, x%.2f of the menu)  wall %8.3f ms (%7.1f frames/s, x%.2f "
                        "of the menu)\n",
                        side.name, median * 1e3, median > 0.0 ? 1.0 / median : 0.0, median / menu, wall * 1e3,
                        wall > 0.0 ? 1.0 / wall : 0.0, wall / menuWall);
        }
        bool met = true;
        for (int page = 0; page < 2; ++page) {
            const Side& plain = sides[1 + page];
            const Side& big = sides[3 + page];
            std::printf("%s: 1 MiB / menu CPU %.2fx, wall %.2fx\n", page == 0 ? "Development" : "Supporters",
                        ZylBench::median(big.rounds.cpu) / menu, ZylBench::median(big.rounds.wall) / menuWall);
            // About's own work is small beside the menu's: 1 MiB texts may cost at most a
            // quarter more than ordinary ones, and About stays at 10 frames a second wherever
            // the menu does; on both clocks.
            if (!DemoBench::judgeRatio("1 MiB / ordinary texts", big.rounds, plain.rounds, 1.25))
                met = false;
            for (auto clockOf : {&DemoBench::MainThreadSamples::cpu, &DemoBench::MainThreadSamples::wall})
                if (ZylBench::median(sides[0].rounds.*clockOf) <= 0.1 && ZylBench::median(big.rounds.*clockOf) > 0.1)
                    met = false;
        }
        std::printf("goal (1 MiB texts within 1.25x of ordinary ones, >= 10 frames/s where the menu is; CPU and wall): %s\n",
                    met ? "met" : "missed");

        about = nullptr;
        DemoBench::endProgram(application);
    } catch (const ZylEngine::Exception& e) {
        std::fprintf(stderr, "about_bench: %s\n", e.getMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "about_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
