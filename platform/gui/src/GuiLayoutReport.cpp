// The layout report: where the named widgets of the shown windows are, one line each as they
// come into sight or move, for a program that drives this one from outside.
#include "ZylGUI/GuiManager.h"

#include <cmath>
#include <utility>

namespace ZylGUI {

namespace {

using Place = std::tuple<std::string, int, int, int, int, int, int>;

Place placeOf(const std::string& name, const Rectangle& r)
{
    const Vector2 centre = r.getCenter();
    return Place(name, int(centre.x), int(centre.y), int(std::floor(r.left)), int(std::floor(r.top)),
                 int(std::lround(r.getWidth())), int(std::lround(r.getHeight())));
}

void collect(const Widget& widget, std::vector<Place>& found)
{
    if (!widget.getVisible())
        return;
    if (!widget.getLayoutName().empty())
        found.push_back(placeOf(widget.getLayoutName(), widget.getScreenRectangle()));
    // An unnamed list may still hold named rows.
    std::vector<std::pair<std::string, Rectangle>> parts;
    widget.getLayoutParts(parts);
    for (const auto& [name, rectangle] : parts)
        found.push_back(placeOf(name, rectangle));
    for (const RefPointer<Widget>& child : widget.getChildren())
        collect(*child, found);
}

} // namespace

void GuiManager::setLayoutReport(std::function<void(const std::string& line)> report)
{
    mLayoutReport = std::move(report);
    mReported.clear();
}

void GuiManager::reportLayout()
{
    // In the order the windows and their widgets are laid: a list's rows top to bottom.
    std::vector<Place> found;
    for (Window* window : getWindowOrder())
        if (ContainerWidget* root = window->getRoot())
            collect(*root, found);
    // The report may show or hide windows; it sees this pass's places only.
    const std::function<void(const std::string&)> report = mLayoutReport;
    for (const Place& place : found)
        if (!mReported.count(place)) {
            const auto& [name, x, y, left, top, width, height] = place;
            report("Layout: " + name + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                   std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(width) + " " +
                   std::to_string(height));
        }
    mReported = std::set<Place>(found.begin(), found.end());
}

} // namespace ZylGUI
