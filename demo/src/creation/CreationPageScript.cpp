// What a scripted run tells the program that drives it about the shown creation page: where its
// widgets are (and the second row of each list, where a click makes a choice), and a picture of
// the page once it is drawn.
#include <algorithm>
#include <map>

#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Vector2;

namespace {

/// The rows a select's open list shows at most.
constexpr int PopupRows = 10;

void logWidgets(SerkalaCharacterDemo& application, ZylGUI::Widget* parent, const std::string& page,
                std::map<std::string, int>& counts)
{
    for (const auto& child : parent->getChildren()) {
        ZylGUI::Widget* widget = child.get();
        const std::string name = page + "." + widget->getClassName() + "." + std::to_string(counts[widget->getClassName()]++);
        const ZylGUI::Rectangle client = widget->getClientRectangle();
        application.logWidgetPosition(name, widget->getScreenRectangle().getCenter());
        if (auto* select = dynamic_cast<ZylGUI::SelectWidget*>(widget); select && select->getEntryCount() > 1) {
            const ZylGUI::Rectangle popup = select->getPopupRectangle();
            const float row = (popup.getHeight() - 2.0f) / float(std::min<int>(int(select->getEntryCount()), PopupRows));
            application.logWidgetPosition(name + ".row1", Vector2(popup.left + 20.0f, popup.top + 1.0f + row * 1.5f));
        } else if (auto* list = dynamic_cast<ZylGUI::CheckListWidget*>(widget); list && list->getOptionCount() > 0) {
            application.logWidgetPosition(name + ".box0", Vector2(client.left + 9.0f, client.top + 7.0f));
        } else if (auto* images = dynamic_cast<ZylGUI::ImageListWidget*>(widget)) {
            const std::vector<ZylGUI::Rectangle> rows = images->layoutRows();
            if (rows.size() > 1)
                application.logWidgetPosition(name + ".row1", Vector2(client.left + rows[1].getCenter().x,
                                                                       client.top + rows[1].getCenter().y));
        }
        logWidgets(application, widget, page, counts);
    }
}

} // namespace

void CreateCharacterWindow::logPageLayout(int step)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    if (!application.isScripted())
        return;
    std::map<std::string, int> counts;
    logWidgets(application, mPages[step].get(), "page" + std::to_string(step), counts);
    if (!application.getPageScreenshotFolder().empty())
        application.requestScreenshot(application.getPageScreenshotFolder() + "/page-" + std::to_string(step) + ".png");
}

} // namespace SerkalaCharacterDemo
