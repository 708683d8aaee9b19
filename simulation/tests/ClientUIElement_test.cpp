// 3D interface elements: handler first, then the callbacks of the event's name with the element
// and the event's data; callbacks may change the list while it is raised.
#include <gtest/gtest.h>

#include <functional>

#include "Serkala/Client/UIElement3D.h"
#include "ZylEngine/Tools/Variant.h"

using namespace Serkala;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Element handlers and Recorder callbacks write to this one list, so a single comparison shows who
// ran first. It outlives a test, which is why the tests clear it before raising what they check.
std::vector<std::string> order;

// Overrides two handlers only. For other notifications the log holds nothing but callback entries,
// so a test can tell a silent event from a handled one.
class Element : public UIElement3D {
public:
    void updateElement() override {}

protected:
    void onKeyPressed(int key) override { order.push_back("handler " + std::to_string(key)); }
    void onMouseEnter(const Vector2&) override { order.push_back("enter"); }
};

class Recorder : public UIElementCallback {
public:
    explicit Recorder(std::string name) : name(std::move(name)) {}
    // The removal comes last because the element may hold the only reference to this recorder.
    // Once removeCallback returns, the object may be gone, so no member may be touched after it.
    void onEvent(const std::string& event, const ValueMap& values) override
    {
        order.push_back(name + " " + event);
        last = values;
        if (removeSelfFrom)
            removeSelfFrom->removeCallback(event, this);
    }
    std::string name;
    // A copy of the latest event's values, including the ui-element reference. While the recorder
    // is also registered on that element, the two hold each other, so tests empty this map before
    // they end.
    ValueMap last;
    // Not owned: the element must still exist whenever an event reaches the recorder. Null leaves
    // the recorder registered.
    UIElement3D* removeSelfFrom = nullptr;
};

} // namespace

TEST(ClientUIElement, NotifiesHandlerThenCallbacks)
{
    order.clear();
    RefPointer<Element> element(new Element());
    EXPECT_TRUE(element->getEnabled());
    EXPECT_FALSE(element->getEnableDrag());
    EXPECT_FALSE(element->getEnableDrop());
    EXPECT_TRUE(element->isReady());
    EXPECT_FALSE(element->getBounds().isValid());

    RefPointer<Recorder> a(new Recorder("a")), b(new Recorder("b"));
    element->addCallback("OnKeyPressed", a.get());
    element->addCallback("OnKeyPressed", b.get());
    element->setEnabled(false); // a disabled element is still notified
    element->notifyKeyPressed(42);
    EXPECT_EQ(order, (std::vector<std::string>{"handler 42", "a OnKeyPressed", "b OnKeyPressed"}));
    // Exactly two entries, key-id and ui-element, so an extra key would fail here too.
    EXPECT_EQ(b->last.size(), 2u);
    EXPECT_EQ(b->last["key-id"].getInteger(), 42);
    // The element is cast to RefCounted first so that both sides are pointers of the same base
    // type.
    EXPECT_EQ(b->last["ui-element"].getRefCounted(), static_cast<ZylEngine::Base::RefCounted*>(element.get()));

    // Twice added, once removed: called once. Cleared: only the handler runs. Other names: nothing.
    order.clear();
    element->addCallback("OnMouseEnter", a.get());
    element->addCallback("OnMouseEnter", a.get());
    // Two registrations less one leaves one, so the next notification logs a single line for this
    // recorder.
    element->removeCallback("OnMouseEnter", a.get());
    element->notifyMouseEnter(Vector2(1, 2));
    // No callback is registered under OnMouseExit and Element has no handler for it, so the
    // expected log does not grow.
    element->notifyMouseExit(Vector2(1, 2));
    EXPECT_EQ(order, (std::vector<std::string>{"enter", "a OnMouseEnter"}));
    EXPECT_EQ(a->last["mouse-position"].getVector2().y, 2.0f);
    element->clearCallbacks("OnMouseEnter");
    order.clear();
    element->notifyMouseEnter(Vector2(1, 2));
    EXPECT_EQ(order, std::vector<std::string>{"enter"});

    element->addCallback("OnMouseDragDropSource", b.get());
    // The target is null, yet its key must still be in the map. The button number 1 is passed in
    // but must not show up among the values.
    element->notifyMouseDragDropSource(Vector2(), 1, nullptr);
    EXPECT_TRUE(b->last.count("target-ui-element"));
    EXPECT_FALSE(b->last.count("mouse-button-id"));
    a->last.clear(); // the recorded maps hold the element
    b->last.clear();
}

TEST(ClientUIElement, CallbacksMayRemoveThemselvesWhileRaised)
{
    order.clear();
    RefPointer<Element> element(new Element());
    // A plain pointer, valid only until the first notification: the recorder then takes itself off
    // the element, which may destroy it.
    Recorder* first = new Recorder("first");
    first->removeSelfFrom = element.get();
    RefPointer<Recorder> second(new Recorder("second"));
    element->addCallback("OnCursorEnter", first); // held by the element alone
    element->addCallback("OnCursorEnter", second.get());
    // The first callback shortens the list while it is being walked; the second must still be
    // reached, neither skipped nor called twice.
    element->notifyCursorEnter();
    EXPECT_EQ(order, (std::vector<std::string>{"first OnCursorEnter", "second OnCursorEnter"}));
    order.clear();
    element->notifyCursorEnter();
    EXPECT_EQ(order, std::vector<std::string>{"second OnCursorEnter"});
    second->last.clear();
}

TEST(ClientUIElement, EveryNotificationRaisesItsEventWithItsKeys)
{
    RefPointer<Element> element(new Element());
    RefPointer<Element> other(new Element());
    const Vector2 p(3, 4);
    // The keys are compared as a sequence, so a row must list them in the order the map yields
    // them, which here is alphabetical.
    struct Row {
        // The lambdas capture by reference, so the rows are usable only while e, o and p are in
        // scope.
        std::function<void()> notify;
        const char* event;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> pos = {"mouse-position", "ui-element"};
    const std::vector<std::string> drag = {"mouse-position", "source-ui-element", "ui-element"};
    const std::vector<std::string> button = {"mouse-button-id", "mouse-position", "ui-element"};
    Element& e = *element;
    Element* o = other.get();
    const Row rows[] = {
        {[&] { e.notifyMouseEnter(p); }, "OnMouseEnter", pos},
        {[&] { e.notifyMouseExit(p); }, "OnMouseExit", pos},
        {[&] { e.notifyMouseMove(p); }, "OnMouseMove", pos},
        {[&] { e.notifyMouseDragStarted(p); }, "OnMouseDragStarted", pos},
        {[&] { e.notifyMouseDragEnter(p, o); }, "OnMouseDragEnter", drag},
        {[&] { e.notifyMouseDragOver(p, o); }, "OnMouseDragOver", drag},
        {[&] { e.notifyMouseDragExit(p, o); }, "OnMouseDragExit", drag},
        {[&] { e.notifyMouseDragDropSource(p, 1, o); }, "OnMouseDragDropSource",
         {"mouse-position", "target-ui-element", "ui-element"}},
        {[&] { e.notifyMouseDragDropTarget(p, 1, o); }, "OnMouseDragDropTarget", drag},
        {[&] { e.notifyMouseDragCanceled(p, 1); }, "OnMouseDragCanceled", pos},
        {[&] { e.notifyMouseScroll(2.5f); }, "OnMouseScroll", {"mouse-scroll", "ui-element"}},
        {[&] { e.notifyMousePressed(p, 1); }, "OnMousePressed", button},
        {[&] { e.notifyMouseReleased(p, 1); }, "OnMouseReleased", button},
        {[&] { e.notifyMouseDoubleClick(p, 1); }, "OnMouseDoubleClick", button},
        {[&] { e.notifyKeyPressed(7); }, "OnKeyPressed", {"key-id", "ui-element"}},
        {[&] { e.notifyKeyReleased(7); }, "OnKeyReleased", {"key-id", "ui-element"}},
        {[&] { e.notifyCursorEnter(); }, "OnCursorEnter", {"ui-element"}},
        {[&] { e.notifyCursorExit(); }, "OnCursorExit", {"ui-element"}},
        {[&] { e.notifyCursorButtonPressed(2); }, "OnCursorButtonPressed", {"button-id", "ui-element"}},
        {[&] { e.notifyCursorButtonReleased(2); }, "OnCursorButtonReleased", {"button-id", "ui-element"}},
    };
    RefPointer<Recorder> recorder(new Recorder("r"));
    for (const Row& row : rows) {
        // Without a name this clears the callbacks of all events, so a row raising the wrong event
        // finds no recorder and leaves no r line.
        element->clearCallbacks();
        element->addCallback(row.event, recorder.get());
        order.clear();
        row.notify();
        // Stops the test here because back() on an empty vector is undefined.
        ASSERT_FALSE(order.empty()) << row.event;
        // Only the last line is compared since Element's own handlers may log first: the key press
        // row gives handler 7, then r OnKeyPressed.
        EXPECT_EQ(order.back(), std::string("r ") + row.event);
        std::vector<std::string> keys;
        for (const auto& [key, value] : recorder->last)
            keys.push_back(key);
        EXPECT_EQ(keys, row.keys) << row.event;
    }
    recorder->last.clear();
}
