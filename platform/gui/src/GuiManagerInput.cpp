// The manager's input: the pointer, buttons and wheel routed to windows, widgets and popups, keys
// and typed characters to the focus, and the frame step's timers.
#include "ZylGUI/GuiManager.h"

#include <algorithm>

#include "Style.h"
#include "ZylInput/InputMessage.h"

namespace ZylGUI {

namespace {

// Keys listed here fire again while held. key() arms the repeat from this answer, so pressing a
// key that is not listed also ends a repeat already running.
bool isRepeatKey(int key)
{
    switch (key) {
    case ZylInput::KEY_LEFT:
    case ZylInput::KEY_RIGHT:
    case ZylInput::KEY_HOME:
    case ZylInput::KEY_END:
    case ZylInput::KEY_UP:
    case ZylInput::KEY_DOWN:
    case ZylInput::KEY_DELETE:
        return true;
    default:
        return false;
    }
}

} // namespace

// With no pointer source the last position counts as known. When a source fails, mPointer keeps
// its old value too, so the motion worked out from it is zero, but mPointerKnown turns false.
void GuiManager::updatePointer()
{
    if (!mPointerSource) {
        mPointerKnown = true; // stays where it is
        return;
    }
    Vector2 position;
    mPointerKnown = mPointerSource->getPointerPosition(position);
    if (mPointerKnown)
        mPointer = position;
}

// Sorts a message by device name and passes it to the matching handler. The result tells the
// caller whether the GUI took the message.
bool GuiManager::onInputMessage(const ZylInput::InputMessage& message)
{
    const std::string& device = message.getDeviceName();
    const ZylEngine::Tools::Variant& value = message.getValue();
    float number = 0.0f;
    try {
        number = value.getAsFloat();
    } catch (const ZylEngine::Exception&) {
        // A value that cannot be read as a number counts as 0, which means released for a button
        // or key and no movement for the wheel.
        number = 0.0f;
    }
    if (device == "Mouse") {
        const std::string& element = message.getElementName();
        // The axis value is not used as a distance: mouseMotion() asks the pointer source for the
        // position and takes the difference itself.
        if (element == "X Axis" || element == "Y Axis")
            return mouseMotion();
        if (element == "Z Axis") {
            // The position is refreshed first so that the wheel is hit-tested where the pointer is
            // now; buttons do the same below.
            mouseMotion();
            return mouseWheel(number);
        }
        // Stays -1 until a button is recognised. Element names are tried first, then a Button
        // element with ID 0 to 2 is taken as the button number itself, so an unnamed ID 1 gives
        // button 1 and an unnamed ID 3 is refused.
        int button = -1;
        if (element == "Left Button")
            button = ZylInput::MOUSE_LEFT_BUTTON;
        else if (element == "Right Button")
            button = ZylInput::MOUSE_RIGHT_BUTTON;
        else if (element == "Center Button")
            button = ZylInput::MOUSE_CENTER_BUTTON;
        else if (message.getElementID() >= 0 && message.getElementID() <= 2 &&
                 message.getType() == ZylInput::InputMessageType::Button)
            button = message.getElementID();
        if (button < 0)
            return false;
        mouseMotion();
        return mouseButton(button, number > 0.5f);
    }
    if (device == "Keyboard")
        return key(message.getElementID(), number > 0.5f);
    if (device == "WindowInput")
        return character(message.getElementID());
    return false;
}

// Offers the motion in a fixed order: window drag, popup, capturing widget, then the widget under
// the pointer. The first three return early, so what lies beneath does not react meanwhile.
bool GuiManager::mouseMotion()
{
    const Vector2 previous = mPointer;
    updatePointer();
    const Vector2 motion = mPointer - previous;
    if (Window* drag = mDragWindow.get()) {
        // mDragGrab is the pointer's offset inside the window at the press. Grabbed at (10, 10), a
        // window follows a pointer at (150, 90) to (140, 80), so the same point stays under the
        // pointer.
        drag->setPosition(mPointer - mDragGrab);
        return true;
    }
    Widget* popup = livePopup();
    // While a left press that began in the popup is held, the popup keeps receiving motion even
    // outside its rectangle.
    if (popup && (mPopupCapture || popup->getPopupRectangle().pointInside(mPointer))) {
        // The extra reference keeps the widget alive should its own handler close or remove it.
        RefPointer<Widget> held(popup);
        popup->onPopupMotion(mPointer);
        setHover(nullptr);
        return true;
    }
    // The button is tested as well, so a capture whose widget pointer has become null is still
    // noticed and cancelled.
    if (mCapture.get() || mCaptureButton >= 0) {
        if (!validCapture()) {
            cancelCapture();
        } else {
            RefPointer<Widget> capture(mCapture.get());
            const Vector2 local = localOf(capture.get());
            mCaptureLast = local;
            // onFrameStep() also comes through here with a resting pointer, so zero motion is not
            // reported to the widget.
            if (motion.x != 0.0f || motion.y != 0.0f)
                capture->onMouseMotion(motion, local);
            return true;
        }
    }
    updateHover();
    const Hit hit = hitTest(mPointer);
    if (Widget* hover = mHover.get(); hover && (motion.x != 0.0f || motion.y != 0.0f)) {
        RefPointer<Widget> held(hover);
        hover->onMouseMotion(motion, localOf(hover));
    }
    return hit.window != nullptr;
}

bool GuiManager::mouseButton(int button, bool pressed)
{
    const auto id = MouseButtonID(button);
    if (pressed) {
        // Any press hides the tooltip and makes its delay start over.
        mTooltipShown = false;
        mTooltipTimer = 0.0f;
        if (mCapture.get() || mCaptureButton >= 0) {
            if (validCapture()) {
                RefPointer<Widget> capture(mCapture.get());
                // A further press during a capture goes to the capturing widget, wherever the
                // pointer is, and leaves mCaptureButton as it was.
                capture->onMousePressed(id, localOf(capture.get()));
                return true;
            }
            cancelCapture();
        }
        if (Widget* popup = livePopup()) {
            RefPointer<Widget> held(popup);
            if (popup->getPopupRectangle().pointInside(mPointer)) {
                // Other buttons inside the popup are swallowed without reaching it.
                if (button == ZylInput::MOUSE_LEFT_BUTTON) {
                    mPopupCapture = true;
                    popup->onPopupPressed(mPointer);
                }
                return true;
            }
            // A press outside closes the popup and goes no further.
            dropPopup();
            return true;
        }
        const Hit hit = hitTest(mPointer);
        if (!hit.window)
            return false;
        // Raising, activating and the press handler may run code that lets go of the window or
        // widget, so both are held to the end of the press.
        RefPointer<Window> window(hit.window);
        RefPointer<Widget> widget(hit.widget);
        raise(window.get());
        activate(window.get());
        if (widget) {
            // Checked after raise and activate, so pressing a disabled widget still brings its
            // window forward.
            if (!widget->isEffectivelyEnabled())
                return true; // covers its area, raises nothing
            if (widget->takesFocus())
                window->setFocused(widget.get());
            // The capture is recorded before the handler runs, so if the handler cancels it,
            // nothing here sets it again afterwards.
            mCapture = widget.get();
            mCaptureWindow = window.get();
            mCaptureButton = button;
            mCaptureLast = localOf(widget.get());
            widget->onMousePressed(id, mCaptureLast);
            return true;
        }
        // Reached when the press hit the window but no widget. Without a visible border the press
        // is just absorbed.
        if (button == ZylInput::MOUSE_LEFT_BUTTON && window->getBorderVisible()) {
            const Vector2 local = mPointer - window->getPosition();
            RefPointer<WindowDecorator> decorator(window->getDecorator());
            // Mended: the layer's close box was hit-tested on decorated windows too, although a
            // decorator draws its own close button elsewhere, so a press on the drawn button
            // dragged the window and a press on blank decoration hid it. The decorator now says
            // where its button is.
            const bool onClose = decorator ? decorator->getPointInCloseButton(*window, local)
                                           : window->getPointInCloseBox(local);
            // Tested before the title, because a close button inside the title area would
            // otherwise start a drag.
            if (window->getCloseable() && onClose) {
                window->hide(false);
                return true;
            }
            const bool inTitle = decorator ? decorator->getPointInTitle(*window, local)
                                           : window->getTitleRectangle().pointInside(mPointer);
            if (window->getMovable() && inTitle) {
                mDragWindow = window.get();
                mDragGrab = local;
                if (decorator)
                    decorator->onWindowMoveStarted(*window);
            }
        }
        return true;
    }

    // Release.
    if (mPopupCapture && button == ZylInput::MOUSE_LEFT_BUTTON) {
        Widget* popup = livePopup();
        // Cleared before the popup's handler runs, so the handler already sees the press as
        // finished.
        mPopupCapture = false;
        if (popup) {
            RefPointer<Widget> held(popup);
            popup->onPopupReleased(mPointer);
            // The widget may have ended its popup while handling the release; the manager's side
            // is then closed too.
            if (!popup->hasPopup())
                _closePopup(popup);
        }
        return true;
    }
    if (Window* drag = mDragWindow.get(); drag && button == ZylInput::MOUSE_LEFT_BUTTON) {
        RefPointer<Window> held(drag);
        // The drag is over before the decorator is told, so a window move made by its handler is
        // not overridden by the next motion.
        mDragWindow.reset();
        if (WindowDecorator* decorator = drag->getDecorator())
            decorator->onWindowMoveEnded(*drag);
        return true;
    }
    if (mCapture.get() || mCaptureButton >= 0) {
        if (!validCapture()) {
            cancelCapture();
            updateHover();
            return true;
        }
        RefPointer<Widget> capture(mCapture.get());
        RefPointer<Window> window(mCaptureWindow.get());
        const Vector2 local = localOf(capture.get());
        // Only the button that began the capture ends it. With left held, pressing and releasing
        // right reaches the widget and the left capture goes on.
        if (button != mCaptureButton) {
            capture->onMouseReleased(id, local);
            return true;
        }
        // The capture is dropped before any handler runs, so a handler may start a new one without
        // it being wiped here. The local references keep widget and window alive meanwhile.
        mCapture.reset();
        mCaptureWindow.reset();
        mCaptureButton = -1;
        // Decided once: the release is a click when it lands on the pressed widget.
        const bool click = button == ZylInput::MOUSE_LEFT_BUTTON && hitTest(mPointer).widget == capture.get();
        capture->onMouseReleased(id, local);
        if (click) {
            // A left click gives three calls in order: onMouseReleased, onClicked, then the
            // scripted callback with button and local position. A release off the widget gives
            // just the first.
            capture->onClicked(local);
            capture->doCallback(ValueList{Variant(int(button)), Variant(local)}, "onMouseReleased");
        }
        // Hover was not followed by mouseMotion() during the capture, so it is brought up to date
        // here.
        updateHover();
        return true;
    }
    return hitTest(mPointer).window != nullptr;
}

bool GuiManager::mouseWheel(float amount)
{
    if (amount == 0.0f)
        return false;
    if (Widget* popup = livePopup(); popup && popup->getPopupRectangle().pointInside(mPointer)) {
        RefPointer<Widget> held(popup);
        popup->onPopupScrolled(amount);
        return true;
    }
    const Hit hit = hitTest(mPointer);
    if (!hit.window)
        return false;
    RefPointer<Window> window(hit.window);
    RefPointer<Widget> widget(hit.widget);
    // A disabled widget gets no scroll, but its window still takes the wheel.
    if (widget && widget->isEffectivelyEnabled())
        widget->onMouseScrolled(amount);
    return true;
}

bool GuiManager::key(int keyID, bool pressed)
{
    // Escape closes an open popup first and does not reach the focused widget on that press.
    if (pressed && keyID == ZylInput::KEY_ESCAPE && livePopup()) {
        dropPopup();
        return true;
    }
    RefPointer<Widget> focused(focusedWidget());
    if (!focused) {
        // Focus may vanish while a key is held; its release must still end the repeat.
        if (!pressed && keyID == mRepeatKey)
            mRepeatKey = -1;
        return false;
    }
    if (pressed) {
        focused->onKeyPressed(KeyID(keyID));
        mRepeatKey = isRepeatKey(keyID) ? keyID : -1;
        // Starting from zero makes the first repeat wait the full delay.
        mRepeatTimer = 0.0f;
    } else {
        if (keyID == mRepeatKey)
            mRepeatKey = -1;
        focused->onKeyReleased(KeyID(keyID));
    }
    return true;
}

bool GuiManager::character(int code)
{
    RefPointer<Widget> focused(focusedWidget());
    if (!focused)
        return false;
    focused->onCharacter(code);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Frame step

void GuiManager::onFrameStep(float seconds)
{
    mThemeLooked = false;
    if ((mCapture.get() || mCaptureButton >= 0) && !validCapture())
        cancelCapture();
    livePopup();
    // Run each step even without mouse messages, so that a window moving under a resting pointer
    // is noticed.
    mouseMotion();
    updateHover();
    Theme* theme = getTheme();

    if (Widget* owner = mTooltipOwner.get(); owner && !mTooltipShown && owner == mHover.get()) {
        mTooltipTimer += seconds;
        // Time counts only while the tooltip's owner is the hovered widget. With a delay of 0.5
        // and steps of 0.2 it shows on the third step, and its position is then fixed beside the
        // pointer.
        if (mTooltipTimer >= Style::metric(theme, "tooltip-delay")) {
            mTooltipShown = true;
            mTooltipPosition = mPointer + Vector2(16.0f, 16.0f);
        }
    }

    if (Widget* focused = focusedWidget())
        if (auto* entry = dynamic_cast<TextEntryWidget*>(focused))
            entry->_advance(seconds);

    if (mRepeatKey >= 0) {
        const float delay = Style::metric(theme, "key-repeat-delay");
        // The lower bound keeps the division in due() away from zero.
        const float interval = std::max(0.01f, Style::metric(theme, "key-repeat-interval"));
        const float before = mRepeatTimer;
        mRepeatTimer += seconds;
        RefPointer<Widget> focused(focusedWidget());
        if (!focused) {
            mRepeatKey = -1;
        } else {
            // Repeats are due at delay, delay + interval, ...: fire those that fell in this step.
            auto due = [&](float t) {
                const float eps = 1e-4f;
                // Counts the repeats due up to t. With delay 0.5 and interval 0.1, t = 0.49 gives
                // 0 and t = 0.72 gives 3 (at 0.5, 0.6 and 0.7), so a step between them fires
                // three. The small eps keeps rounding from losing a repeat that falls exactly on
                // its time.
                return t + eps < delay ? 0 : int((t - delay) / interval + eps) + 1;
            };
            // After a very long step at most 64 repeats fire; the rest are dropped, as the timer
            // has already moved on. The loop tests mRepeatKey again because a key handler may end
            // the repeat.
            const int count = std::min(64, due(mRepeatTimer) - due(before));
            for (int i = 0; i < count && mRepeatKey >= 0; ++i)
                focused->onKeyPressed(KeyID(mRepeatKey));
        }
    }

    // Walks a snapshot, so a decorator may open, close or reorder windows during its tick.
    for (const RefPointer<Window>& window : snapshotWindows())
        if (window->getVisible())
            if (RefPointer<WindowDecorator> decorator = window->getDecorator())
                decorator->onTick(*window, seconds);
    if (mLayoutReport)
        reportLayout();
}

} // namespace ZylGUI
