/*
 * Turns pointer, key and cursor notices into calls on a scene element and on callbacks registered
 * by event name. The public notify methods are the way in and are not virtual; the protected
 * virtual handlers are where an element class adds its own behaviour. Event details travel to
 * callbacks in a value map, so one callback interface serves every kind of event. The base class
 * holds only the box, the switches and the callback lists, and leaves layout and drawing to
 * derived classes.
 */
#pragma once

#include <list>
#include <map>
#include <string>

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Scene/Renderable.h"

namespace Serkala {

/// Game code's answer to an element's event.
class UIElementCallback : public ZylEngine::Base::RefCounted {
public:
    // The event name is passed along, so one callback object can be registered under several names
    // and tell them apart here.
    virtual void onEvent(const std::string& eventName, const ZylEngine::Tools::ValueMap& values) = 0;
};

/// A user-interface element in a 3D scene: a box, three switches and named callbacks. Game code
/// that tracks the pointer tells it what happened through the notify operations; each runs the
/// element's own handler, then the callbacks of the event's name.
class UIElement3D : public ZylGraphics::Renderable {
public:
    using CallbackList = std::list<ZylEngine::Tools::RefPointer<UIElementCallback>>;

    // Runs only as part of a derived object, since the pure virtual updateElement keeps this class
    // from being created alone.
    UIElement3D();
    UIElement3D(const UIElement3D& other);
    UIElement3D& operator=(const UIElement3D& other);
    ~UIElement3D() override;

    // Draws nothing; an element with something of its own to show must override this.
    void render(ZylGraphics::Renderer&, ZylGraphics::Camera&) override {}
    const ZylEngine::Math::AABB& getBounds() const override { return mBounds; }
    bool isReady() const override { return true; }

    /// Lays the element out for its current state; every element class says what that means.
    virtual void updateElement() = 0;
    // Only stores the flag and does not lay the element out again, so a class whose look depends
    // on it must override this or have updateElement called afterwards. The same holds for the
    // drag and drop switches.
    virtual void setEnabled(bool enabled) { mEnabled = enabled; }
    virtual bool getEnabled() const { return mEnabled; }
    virtual void setEnableDrag(bool enabled) { mEnableDrag = enabled; }
    virtual bool getEnableDrag() const { return mEnableDrag; }
    virtual void setEnableDrop(bool enabled) { mEnableDrop = enabled; }
    virtual bool getEnableDrop() const { return mEnableDrop; }
    virtual void onFrame(float delta) {}

    // The box is taken as given and never worked out from the element's content, so whoever
    // changes the layout must set it anew.
    void setBounds(const ZylEngine::Math::AABB& bounds) { mBounds = bounds; }
    // The list holds a counted pointer, which keeps the callback alive while registered. A
    // callback that itself holds a counted pointer to this element forms a cycle, and neither is
    // freed until the callback is removed.
    void addCallback(const std::string& eventName, UIElementCallback* callback);
    void removeCallback(const std::string& eventName, UIElementCallback* callback);
    void clearCallbacks();
    void clearCallbacks(const std::string& eventName);
    /// Calls the callbacks of the name over a copy of its list, so a callback may add or remove
    /// callbacks of the name being raised.
    void raiseCallback(const std::string& eventName, const ZylEngine::Tools::ValueMap& values);

    void notifyMouseEnter(const ZylEngine::Math::Vector2& position);
    void notifyMouseExit(const ZylEngine::Math::Vector2& position);
    void notifyMouseMove(const ZylEngine::Math::Vector2& position);
    void notifyMouseDragStarted(const ZylEngine::Math::Vector2& position);
    void notifyMouseDragEnter(const ZylEngine::Math::Vector2& position, UIElement3D* source);
    void notifyMouseDragOver(const ZylEngine::Math::Vector2& position, UIElement3D* source);
    void notifyMouseDragExit(const ZylEngine::Math::Vector2& position, UIElement3D* source);
    // A drop concerns two elements: the dragged one is told its target here, and the one beneath
    // is told its source through notifyMouseDragDropTarget.
    void notifyMouseDragDropSource(const ZylEngine::Math::Vector2& position, int button, UIElement3D* target);
    void notifyMouseDragDropTarget(const ZylEngine::Math::Vector2& position, int button, UIElement3D* source);
    void notifyMouseDragCanceled(const ZylEngine::Math::Vector2& position, int button);
    void notifyMouseScroll(float amount);
    void notifyMousePressed(const ZylEngine::Math::Vector2& position, int button);
    void notifyMouseReleased(const ZylEngine::Math::Vector2& position, int button);
    void notifyMouseDoubleClick(const ZylEngine::Math::Vector2& position, int button);
    void notifyKeyPressed(int key);
    void notifyKeyReleased(int key);
    void notifyCursorEnter();
    void notifyCursorExit();
    void notifyCursorButtonPressed(int button);
    void notifyCursorButtonReleased(int button);

protected:
    // These handlers do nothing by default, so a class overrides just the ones it needs. They are
    // protected so that outside code goes through the notify methods and the callbacks are not
    // skipped.
    virtual void onMouseEnter(const ZylEngine::Math::Vector2&) {}
    virtual void onMouseExit(const ZylEngine::Math::Vector2&) {}
    virtual void onMouseMove(const ZylEngine::Math::Vector2&) {}
    virtual void onMouseDragStarted(const ZylEngine::Math::Vector2&) {}
    // The enter, over and exit handlers get the position but not the source element that their
    // notify methods receive; only the drop handlers are given the other element.
    virtual void onMouseDragEnter(const ZylEngine::Math::Vector2&) {}
    virtual void onMouseDragOver(const ZylEngine::Math::Vector2&) {}
    virtual void onMouseDragExit(const ZylEngine::Math::Vector2&) {}
    virtual void onMouseDragDropSource(const ZylEngine::Math::Vector2&, int, UIElement3D*) {}
    virtual void onMouseDragDropTarget(const ZylEngine::Math::Vector2&, int, UIElement3D*) {}
    virtual void onMouseDragCanceled(const ZylEngine::Math::Vector2&, int) {}
    virtual void onMouseScroll(float) {}
    virtual void onMousePressed(const ZylEngine::Math::Vector2&, int) {}
    virtual void onMouseReleased(const ZylEngine::Math::Vector2&, int) {}
    virtual void onMouseDoubleClick(const ZylEngine::Math::Vector2&, int) {}
    virtual void onKeyPressed(int) {}
    virtual void onKeyReleased(int) {}
    virtual void onCursorEnter() {}
    virtual void onCursorExit() {}
    virtual void onCursorButtonPressed(int) {}
    virtual void onCursorButtonReleased(int) {}

private:
    ZylEngine::Tools::ValueMap values();
    ZylEngine::Tools::ValueMap values(const ZylEngine::Math::Vector2& position);

    ZylEngine::Math::AABB mBounds;
    // Names are compared as exact strings, so a difference in case or spelling makes a separate
    // list.
    std::map<std::string, CallbackList> mCallbacks;
    bool mEnabled = true;
    bool mEnableDrop = false;
    bool mEnableDrag = false;
};

} // namespace Serkala
