/*
 * Base for interface elements in a 3D scene that passes input events on to its own handlers and to
 * registered callbacks. Each notify method first calls the matching on... handler, then packs the
 * event's data into a map and hands it to raiseCallback under the event's name. Callbacks are kept
 * in one list per event name. Since handlers run first, a callback sees the element as its handler
 * left it.
 */
#include "Serkala/Client/UIElement3D.h"

#include "ZylEngine/Tools/Variant.h"

namespace Serkala {

using ZylEngine::Math::Vector2;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// The element is stored as its RefCounted base, so a reader has to cast down from that type. A
// null element stays null through the cast.
Variant element(UIElement3D* e) { return Variant(static_cast<ZylEngine::Base::RefCounted*>(e)); }

} // namespace

UIElement3D::UIElement3D() : ZylGraphics::Renderable(std::string()) {}

// The copy starts with a reference count of its own instead of taking over the other's. Its
// callback lists are separate, but their entries point to the same callback objects.
UIElement3D::UIElement3D(const UIElement3D& other)
    : ZylEngine::Base::RefCounted(), ZylGraphics::Renderable(other), mBounds(other.mBounds),
      mCallbacks(other.mCallbacks), mEnabled(other.mEnabled), mEnableDrop(other.mEnableDrop),
      mEnableDrag(other.mEnableDrag)
{
}

// The callbacks registered here so far are replaced by those of the other element, not merged with
// them.
UIElement3D& UIElement3D::operator=(const UIElement3D& other)
{
    ZylGraphics::Renderable::operator=(other);
    mBounds = other.mBounds;
    mCallbacks = other.mCallbacks;
    mEnabled = other.mEnabled;
    mEnableDrop = other.mEnableDrop;
    mEnableDrag = other.mEnableDrag;
    return *this;
}

UIElement3D::~UIElement3D() = default;

// The list for a new event name is created on first use. There is no check for duplicates: a
// callback added twice is called twice for each event.
void UIElement3D::addCallback(const std::string& eventName, UIElementCallback* callback)
{
    mCallbacks[eventName].emplace_back(callback);
}

// Removes the first matching entry only, so a callback added twice needs two calls. An unknown
// event or callback is ignored.
void UIElement3D::removeCallback(const std::string& eventName, UIElementCallback* callback)
{
    auto list = mCallbacks.find(eventName);
    if (list == mCallbacks.end())
        return;
    for (auto it = list->second.begin(); it != list->second.end(); ++it)
        if (it->get() == callback) {
            // Erasing invalidates the loop's iterator, so the method has to return here.
            list->second.erase(it);
            return;
        }
}

void UIElement3D::clearCallbacks() { mCallbacks.clear(); }

// Empties the list of one event but keeps its key in the map; raising that event then simply calls
// nobody.
void UIElement3D::clearCallbacks(const std::string& eventName)
{
    auto list = mCallbacks.find(eventName);
    if (list != mCallbacks.end())
        list->second.clear();
}

// Calls the callbacks in the order they were added. One that is added during the event is first
// called the next time; one that is removed meanwhile still gets this event. An event without a
// list is looked up without creating one.
void UIElement3D::raiseCallback(const std::string& eventName, const ValueMap& values)
{
    auto list = mCallbacks.find(eventName);
    if (list == mCallbacks.end())
        return;
    // Mended: the list was walked in place, so a callback that removed itself (or added one)
    // left the walk on a freed entry; the walk runs over a copy that also keeps each callback
    // alive until it has returned.
    const CallbackList copy = list->second;
    for (const auto& callback : copy)
        callback->onEvent(eventName, values);
}

// The common start of every event map: a callback registered on several elements can tell from
// this entry which one raised the event.
ValueMap UIElement3D::values()
{
    ValueMap v;
    v["ui-element"] = element(this);
    return v;
}

// Extends the map above with the position, for the mouse events that have one.
ValueMap UIElement3D::values(const Vector2& position)
{
    ValueMap v = values();
    v["mouse-position"] = Variant(position);
    return v;
}

// Defines a notify method for events that carry only a position. The event text is both the key of
// the callback list and the name passed to the callback, so it has to match the string given to
// addCallback exactly.
#define SERKALA_NOTIFY_POSITION(name, handler, event)                                                               \
    void UIElement3D::name(const Vector2& position)                                                                 \
    {                                                                                                               \
        handler(position);                                                                                          \
        raiseCallback(event, values(position));                                                                     \
    }
// The first line, for example, becomes notifyMouseEnter, which calls onMouseEnter and then raises
// "OnMouseEnter". The drag macro further down works the same way and adds the element being
// dragged from as "source-ui-element".
SERKALA_NOTIFY_POSITION(notifyMouseEnter, onMouseEnter, "OnMouseEnter")
SERKALA_NOTIFY_POSITION(notifyMouseExit, onMouseExit, "OnMouseExit")
SERKALA_NOTIFY_POSITION(notifyMouseMove, onMouseMove, "OnMouseMove")
SERKALA_NOTIFY_POSITION(notifyMouseDragStarted, onMouseDragStarted, "OnMouseDragStarted")
#undef SERKALA_NOTIFY_POSITION

#define SERKALA_NOTIFY_DRAG(name, handler, event)                                                                   \
    void UIElement3D::name(const Vector2& position, UIElement3D* source)                                            \
    {                                                                                                               \
        handler(position);                                                                                          \
        ValueMap v = values(position);                                                                              \
        v["source-ui-element"] = element(source);                                                                   \
        raiseCallback(event, v);                                                                                    \
    }
SERKALA_NOTIFY_DRAG(notifyMouseDragEnter, onMouseDragEnter, "OnMouseDragEnter")
SERKALA_NOTIFY_DRAG(notifyMouseDragOver, onMouseDragOver, "OnMouseDragOver")
SERKALA_NOTIFY_DRAG(notifyMouseDragExit, onMouseDragExit, "OnMouseDragExit")
#undef SERKALA_NOTIFY_DRAG

void UIElement3D::notifyMouseDragDropSource(const Vector2& position, int button, UIElement3D* target)
{
    // The button reaches the handler only; callbacks get the position and both elements, but no
    // button entry.
    onMouseDragDropSource(position, button, target);
    ValueMap v = values(position);
    // This event is raised on the source, so the map names the target. A null target is stored as
    // a null entry, which callbacks have to expect.
    v["target-ui-element"] = element(target);
    raiseCallback("OnMouseDragDropSource", v);
}

void UIElement3D::notifyMouseDragDropTarget(const Vector2& position, int button, UIElement3D* source)
{
    // The counterpart of the method above, raised on the element dropped onto: "ui-element" is now
    // the target and the extra entry names the source.
    onMouseDragDropTarget(position, button, source);
    ValueMap v = values(position);
    v["source-ui-element"] = element(source);
    raiseCallback("OnMouseDragDropTarget", v);
}

void UIElement3D::notifyMouseDragCanceled(const Vector2& position, int button)
{
    // As with the drop events, the button goes to the handler and is left out of the map.
    onMouseDragCanceled(position, button);
    raiseCallback("OnMouseDragCanceled", values(position));
}

// Scrolling comes without a position, so the map has no "mouse-position" entry and callbacks must
// not rely on one.
void UIElement3D::notifyMouseScroll(float amount)
{
    onMouseScroll(amount);
    ValueMap v = values();
    v["mouse-scroll"] = Variant(amount);
    raiseCallback("OnMouseScroll", v);
}

// Unlike the drop and cancel events, these put the button into the map, as "mouse-button-id".
#define SERKALA_NOTIFY_BUTTON(name, handler, event)                                                                 \
    void UIElement3D::name(const Vector2& position, int button)                                                     \
    {                                                                                                               \
        handler(position, button);                                                                                  \
        ValueMap v = values(position);                                                                              \
        v["mouse-button-id"] = Variant(button);                                                                     \
        raiseCallback(event, v);                                                                                    \
    }
// The integer events after these take their map key as a macro argument: keys use "key-id" and
// cursor buttons "button-id", which differs from the "mouse-button-id" used here.
SERKALA_NOTIFY_BUTTON(notifyMousePressed, onMousePressed, "OnMousePressed")
SERKALA_NOTIFY_BUTTON(notifyMouseReleased, onMouseReleased, "OnMouseReleased")
SERKALA_NOTIFY_BUTTON(notifyMouseDoubleClick, onMouseDoubleClick, "OnMouseDoubleClick")
#undef SERKALA_NOTIFY_BUTTON

#define SERKALA_NOTIFY_INT(name, handler, event, key)                                                               \
    void UIElement3D::name(int value)                                                                               \
    {                                                                                                               \
        handler(value);                                                                                             \
        ValueMap v = values();                                                                                      \
        v[key] = Variant(value);                                                                                    \
        raiseCallback(event, v);                                                                                    \
    }
SERKALA_NOTIFY_INT(notifyKeyPressed, onKeyPressed, "OnKeyPressed", "key-id")
SERKALA_NOTIFY_INT(notifyKeyReleased, onKeyReleased, "OnKeyReleased", "key-id")
SERKALA_NOTIFY_INT(notifyCursorButtonPressed, onCursorButtonPressed, "OnCursorButtonPressed", "button-id")
SERKALA_NOTIFY_INT(notifyCursorButtonReleased, onCursorButtonReleased, "OnCursorButtonReleased", "button-id")
#undef SERKALA_NOTIFY_INT

void UIElement3D::notifyCursorEnter()
{
    // The two cursor events carry nothing but the element itself, neither position nor button.
    onCursorEnter();
    raiseCallback("OnCursorEnter", values());
}

void UIElement3D::notifyCursorExit()
{
    onCursorExit();
    raiseCallback("OnCursorExit", values());
}

} // namespace Serkala
