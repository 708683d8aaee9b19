// What a scripted run tells the program that drives it about the shown creation page: its widgets
// go by "page<step>.<kind>.<n>" in the GUI's layout report (with a select's and an image list's
// rows and a check list's boxes as parts), and a picture of the page once it is drawn.
#include <map>

#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"

namespace SerkalaCharacterDemo {

namespace {

void nameWidgets(ZylGUI::Widget* parent, const std::string& page, std::map<std::string, int>& counts)
{
    for (const auto& child : parent->getChildren()) {
        ZylGUI::Widget* widget = child.get();
        widget->setLayoutName(page + "." + widget->getClassName() + "." + std::to_string(counts[widget->getClassName()]++));
        nameWidgets(widget, page, counts);
    }
}

} // namespace

void CreateCharacterWindow::namePageWidgets(int step)
{
    std::map<std::string, int> counts;
    nameWidgets(mPages[step].get(), "page" + std::to_string(step), counts);
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    if (!application.getPageScreenshotFolder().empty())
        application.requestScreenshot(application.getPageScreenshotFolder() + "/page-" + std::to_string(step) + ".png");
}

} // namespace SerkalaCharacterDemo
