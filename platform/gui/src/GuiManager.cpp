#include "ZylGUI/GuiManager.h"

#include <algorithm>

#include "Style.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylInput/InputMessage.h"

namespace ZylGUI {

namespace {

int bandOf(const Window& window)
{
    if (window.getOrderLayer() >= 4)
        return 2;
    return window.getModal() ? 1 : 0;
}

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

Rectangle clipTo(const Rectangle& a, const Rectangle& b)
{
    Rectangle r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

bool isEmpty(const Rectangle& r) { return r.getWidth() <= 0.0f || r.getHeight() <= 0.0f; }

/// Answers a question window with its caption.
class QuestionAnswer : public GuiCallback {
public:
    QuestionAnswer(GuiManager* manager, Window* window, GuiCallback* callback, const std::string& caption)
        : mManager(manager), mWindow(window), mCallback(callback), mCaption(caption)
    {
    }
    void call(GuiElement*, const ValueList&) override
    {
        if (Window* window = mWindow.get())
            if (window->getGuiManager() == mManager)
                mManager->_answerQuestion(window, mCallback.get(), mCaption);
    }

private:
    GuiManager* mManager;
    WeakPointer<Window> mWindow;
    RefPointer<GuiCallback> mCallback;
    std::string mCaption;
};

} // namespace

GuiManager::GuiManager()
{
    addWidgetFactory(ButtonWidget::getClassNameStatic(), &ButtonWidget::factory);
    addWidgetFactory(TextWidget::getClassNameStatic(), &TextWidget::factory);
    addWidgetFactory(TextEntryWidget::getClassNameStatic(), &TextEntryWidget::factory);
    addWidgetFactory(TextLinesWidget::getClassNameStatic(), &TextLinesWidget::factory);
    addWidgetFactory(ImageWidget::getClassNameStatic(), &ImageWidget::factory);
    addWidgetFactory(RectangleWidget::getClassNameStatic(), &RectangleWidget::factory);
    addWidgetFactory(ProgressWidget::getClassNameStatic(), &ProgressWidget::factory);
    addWidgetFactory(ScrollWidget::getClassNameStatic(), &ScrollWidget::factory);
    addWidgetFactory(SelectWidget::getClassNameStatic(), &SelectWidget::factory);
    addWidgetFactory(ImageListWidget::getClassNameStatic(), &ImageListWidget::factory);
    addWidgetFactory(HorizontalListWidget::getClassNameStatic(), &HorizontalListWidget::factory);
    addWidgetFactory(CheckListWidget::getClassNameStatic(), &CheckListWidget::factory);
    addWidgetFactory(ColorSelectWidget::getClassNameStatic(), &ColorSelectWidget::factory);
    addWidgetFactory(ColorPaletteWidget::getClassNameStatic(), &ColorPaletteWidget::factory);
    addWidgetFactory(ContainerWidget::getClassNameStatic(), &ContainerWidget::factory);
    addWidgetFactory(ScrollingContainerWidget::getClassNameStatic(), &ScrollingContainerWidget::factory);
}

GuiManager::~GuiManager()
{
    mQuestions.clear();
    // Windows outlive the manager only through their holders; they forget it here. Windows
    // nobody ever took hold of are the manager's to free.
    std::vector<Window*> windows = mWindows;
    mWindows.clear();
    for (Window* window : windows) {
        window->_forgetManager();
        if (window->getReferenceCount() == 0) {
            RefPointer<Window> last(window);
        }
    }
}

Window* GuiManager::createWindow(bool flag)
{
    auto* window = new Window(this, flag);
    mWindows.push_back(window);
    return window;
}

bool GuiManager::holdsWindow(const Window* window) const
{
    return window && std::find(mWindows.begin(), mWindows.end(), window) != mWindows.end();
}

void GuiManager::destroyWindow(Window* window)
{
    // Mended: an unknown or already destroyed window used to be hidden and cleared through a
    // stale pointer; only windows this manager still lists are touched.
    if (!holdsWindow(window))
        return;
    RefPointer<Window> keep;
    if (window->getReferenceCount() > 0)
        keep = window;
    window->hide(false);
    ContainerWidget* root = window->getRoot();
    std::vector<RefPointer<Widget>> children = root->getChildren();
    for (auto& child : children)
        root->detach(child.get());
    mQuestions.erase(std::remove(mQuestions.begin(), mQuestions.end(), window), mQuestions.end());
    _unregisterWindow(window);
    window->_forgetManager();
}

void GuiManager::_unregisterWindow(Window* window)
{
    mWindows.erase(std::remove(mWindows.begin(), mWindows.end(), window), mWindows.end());
}

void GuiManager::addWidgetFactory(const std::string& className, WidgetFactory factory)
{
    if (factory)
        mFactories[className] = factory;
    else
        mFactories.erase(className);
}

Widget* GuiManager::createWidget(const std::string& className)
{
    auto found = mFactories.find(className);
    if (found == mFactories.end())
        throw ZylEngine::Exception("No widget factory is registered for class " + className + ".");
    return found->second(this);
}

Theme* GuiManager::getTheme() const
{
    // Looked up once per frame step and per drawing: layout asks for it many times per widget.
    if (mThemeLooked)
        return mThemeCache.get();
    mThemeCache = lookupTheme();
    mThemeLooked = true;
    return mThemeCache.get();
}

Theme* GuiManager::lookupTheme() const
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return nullptr;
    auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(core->findService("ResourceManager"));
    if (!resources)
        return nullptr;
    try {
        return dynamic_cast<Theme*>(resources->getDefaultResource("Theme"));
    } catch (const ZylEngine::Exception&) {
        return nullptr;
    }
}

Vector2 GuiManager::getDisplaySize() const
{
    if (mDisplaySize.x > 0.0f && mDisplaySize.y > 0.0f)
        return mDisplaySize;
    if (ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get()) {
        const ZylGraphics::DisplayMode& mode = renderer->getDisplayMode();
        return Vector2(float(mode.width), float(mode.height));
    }
    return Vector2();
}

// ---------------------------------------------------------------------------------------------
// Question windows

Window* GuiManager::createQuestionWindow(const std::string& title, const std::string& text, const std::string& buttons,
                                         GuiCallback* callback, const Vector2& size, WindowDecorator* decorator)
{
    RefPointer<GuiCallback> heldCallback(callback);
    Window* window = createWindow(true);
    mQuestions.emplace_back(window); // held until answered
    window->setText(title);
    window->setBorderVisible(true);
    window->setModal(true);
    window->setMovable(false);
    window->setCloseable(false);
    window->setDecorator(decorator);

    Theme* theme = getTheme();
    const float frame = window->getFrameInset();
    const float titleHeight = window->getTitleHeight();
    const float width = std::max(size.x, 2.0f * frame + 180.0f);
    const float textWidth = width - 2.0f * frame - 10.0f;
    ZylGraphics::Font* font = Style::font(theme, "");
    float textHeight = 0.0f;
    if (font) {
        std::vector<ZylGraphics::LineInfo> lines;
        font->processText(text, true, textWidth, lines);
        textHeight = float(lines.size()) * Style::lineHeight(font);
    }
    const float needed = 2.0f * frame + titleHeight + 5.0f + textHeight + 10.0f + 25.0f + 5.0f;
    window->setSize(width, std::max(size.y, needed));
    const Rectangle client = window->getClientRectangle();

    auto* label = static_cast<TextWidget*>(window->createWidget(TextWidget::getClassNameStatic()));
    label->setText(text);
    label->setWrap(true);
    label->setPosition(5.0f, 5.0f);
    label->setSize(textWidth, std::max(textHeight, client.getHeight() - 45.0f));

    const auto captions = ZylEngine::Tools::SplitString(buttons, ",", false, true, false);
    float x = client.getWidth() - 5.0f;
    for (auto it = captions.rbegin(); it != captions.rend(); ++it) {
        x -= 80.0f;
        auto* button = static_cast<ButtonWidget*>(window->createWidget(ButtonWidget::getClassNameStatic()));
        button->setText(*it);
        button->setPosition(x, client.getHeight() - 30.0f);
        button->setSize(80.0f, 25.0f);
        button->setCallback(new QuestionAnswer(this, window, callback, *it), "Default");
        x -= 5.0f;
    }
    return window;
}

void GuiManager::_answerQuestion(Window* window, GuiCallback* callback, const std::string& caption)
{
    RefPointer<Window> keep(window);
    RefPointer<GuiCallback> keepCallback(callback);
    window->hide(false);
    mQuestions.erase(std::remove(mQuestions.begin(), mQuestions.end(), window), mQuestions.end());
    if (callback)
        callback->call(window, ValueList{Variant(caption)});
}

// ---------------------------------------------------------------------------------------------
// Window order, modality, hit-testing

std::vector<RefPointer<Window>> GuiManager::snapshotWindows() const
{
    std::vector<Window*> order = getWindowOrder();
    std::vector<RefPointer<Window>> out;
    out.reserve(order.size());
    for (Window* window : order)
        out.emplace_back(window);
    return out;
}

std::vector<Window*> GuiManager::getWindowOrder() const
{
    std::vector<Window*> order;
    for (Window* window : mWindows)
        // A window nobody has taken hold of yet is not drawn or hit: taking a reference here
        // would free it under its creator.
        if (window->getVisible() && window->getReferenceCount() > 0)
            order.push_back(window);
    std::stable_sort(order.begin(), order.end(), [](const Window* a, const Window* b) {
        const int ba = bandOf(*a), bb = bandOf(*b);
        if (ba != bb)
            return ba < bb;
        if (a->getOrderLayer() != b->getOrderLayer())
            return a->getOrderLayer() < b->getOrderLayer();
        return a->_getRaise() < b->_getRaise();
    });
    return order;
}

Window* GuiManager::topModal() const
{
    const std::vector<Window*> order = getWindowOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->getModal())
            return *it;
    return nullptr;
}

bool GuiManager::windowAllowed(Window* window, Window* modal) const
{
    return !modal || window == modal || bandOf(*window) == 2;
}

Widget* GuiManager::hitWidget(Widget* widget, const Vector2& point) const
{
    if (!widget->getVisible())
        return nullptr;
    if (widget->getClientRectangle().pointInside(point)) {
        const auto& children = widget->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it)
                if (Widget* hit = hitWidget(it->get(), point))
                    return hit;
    }
    if (widget->getParent() && widget->takesMouse() && widget->getScreenRectangle().pointInside(point))
        return widget;
    return nullptr;
}

GuiManager::Hit GuiManager::hitTest(const Vector2& point) const
{
    Hit hit;
    Window* modal = topModal();
    const std::vector<Window*> order = getWindowOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Window* window = *it;
        if (!window->getEnabled() || !windowAllowed(window, modal))
            continue;
        Widget* widget = hitWidget(window->getRoot(), point);
        if (widget || (window->getBorderVisible() && window->getRectangle().pointInside(point))) {
            hit.window = window;
            hit.widget = widget;
            return hit;
        }
    }
    return hit;
}

void GuiManager::raise(Window* window) { window->_setRaise(++mRaiseCounter); }

void GuiManager::activate(Window* window) { mActive = window; }

Widget* GuiManager::getKeyboardFocus() const { return focusedWidget(); }

Widget* GuiManager::focusedWidget() const
{
    Window* active = topModal();
    if (!active)
        active = mActive.get();
    if (!active || !active->getVisible() || !active->getEnabled())
        return nullptr;
    Widget* focused = active->getFocused();
    if (!focused || focused->getWindow() != active || !focused->isEffectivelyVisible() ||
        !focused->isEffectivelyEnabled())
        return nullptr;
    return focused;
}

Vector2 GuiManager::localOf(Widget* widget) const { return mPointer - widget->getClientRectangle().getPosition(); }

// ---------------------------------------------------------------------------------------------
// Showing, hiding, changes under the pointer

void GuiManager::_onWindowShown(Window* window, bool activateIt)
{
    if (std::find(mQuestions.begin(), mQuestions.end(), window) != mQuestions.end()) {
        window->centerX();
        window->centerY();
    }
    raise(window);
    if (activateIt)
        activate(window);
    livePopup();
}

void GuiManager::_onWindowHidden(Window* window)
{
    if (!mDrawing) {
        if (Widget* capture = mCapture.get(); capture && capture->getWindow() == window)
            cancelCapture();
        else if (mCaptureWindow.get() == window && !mCapture.get())
            mCaptureButton = -1;
        if (Widget* hover = mHover.get(); hover && hover->getWindow() == window)
            setHover(nullptr);
    }
    if (Widget* popup = mPopup.get(); popup && popup->getWindow() == window)
        dropPopup();
    if (Widget* owner = mTooltipOwner.get(); owner && owner->getWindow() == window) {
        mTooltipOwner.reset();
        mTooltipShown = false;
    }
    if (mDragWindow.get() == window)
        mDragWindow.reset();
    if (mActive.get() == window) {
        mActive.reset();
        const std::vector<Window*> order = getWindowOrder();
        if (!order.empty())
            mActive = order.back();
    }
}

void GuiManager::_onWidgetChanged(Widget* widget)
{
    // While drawing no callback may be raised: a capture or hover lost here is found and ended
    // at the next event or frame step instead.
    if (!mDrawing) {
        if (Widget* capture = mCapture.get(); capture && capture->isInside(widget))
            cancelCapture();
        if (Widget* hover = mHover.get(); hover && hover->isInside(widget))
            setHover(nullptr);
    }
    if (Widget* popup = mPopup.get(); popup && popup->isInside(widget))
        dropPopup();
    if (Widget* owner = mTooltipOwner.get(); owner && owner->isInside(widget)) {
        mTooltipOwner.reset();
        mTooltipShown = false;
    }
    // Mended: the focus of a hidden window was dropped by any change elsewhere, because its
    // widgets are not visible while it is hidden; only the widget's own place and flags count.
    for (Window* window : mWindows)
        if (Widget* focused = window->getFocused())
            if (focused->getWindow() != window || !focused->isShownInWindow())
                window->setFocused(nullptr);
}

void GuiManager::dropPopup()
{
    RefPointer<Widget> popup(mPopup.get());
    mPopup.reset();
    mPopupCapture = false;
    if (popup)
        popup->closePopup();
}

Widget* GuiManager::livePopup()
{
    Widget* popup = mPopup.get();
    if (!popup)
        return nullptr;
    if (!popup->hasPopup()) {
        mPopup.reset();
        mPopupCapture = false;
        return nullptr;
    }
    // An open list belongs to its window: once a modal window leaves that window inert, the
    // list closes and takes nothing more.
    Window* window = popup->getWindow();
    if (!window || !window->getVisible() || !window->getEnabled() || !windowAllowed(window, topModal())) {
        dropPopup();
        return nullptr;
    }
    return popup;
}

void GuiManager::_openPopup(Widget* owner)
{
    if (Widget* old = mPopup.get(); old && old != owner)
        old->closePopup();
    mPopup = owner;
}

void GuiManager::_closePopup(Widget* owner)
{
    if (mPopup.get() == owner) {
        mPopup.reset();
        mPopupCapture = false;
    }
}

void GuiManager::setHover(Widget* widget)
{
    Widget* old = mHover.get();
    if (old == widget)
        return;
    RefPointer<Widget> oldHeld(old);
    RefPointer<Widget> newHeld(widget);
    mHover = widget;
    mTooltipTimer = 0.0f;
    mTooltipShown = false;
    mTooltipOwner = widget && widget->getTooltip() ? widget : nullptr;
    if (old && old->isEffectivelyEnabled())
        old->doCallback(ValueList(), "onMouseLeave");
    // The leave handler may have changed the tree: re-check the new target before entering.
    if (widget && mHover.get() == widget && widget->isEffectivelyVisible() && widget->isEffectivelyEnabled())
        widget->doCallback(ValueList(), "onMouseEnter");
}

void GuiManager::updateHover()
{
    if (mCapture.get() || mDragWindow.get())
        return; // frozen while the pointer is captured
    Widget* target = nullptr;
    Widget* popup = livePopup();
    if (!(popup && popup->getPopupRectangle().pointInside(mPointer))) {
        target = hitTest(mPointer).widget;
        if (target && !target->isEffectivelyEnabled())
            target = nullptr;
    }
    setHover(target);
}

bool GuiManager::validCapture() const
{
    Widget* capture = mCapture.get();
    return capture && capture->getWindow() == mCaptureWindow.get() && capture->isEffectivelyVisible() &&
           capture->isEffectivelyEnabled();
}

void GuiManager::cancelCapture()
{
    RefPointer<Widget> capture(mCapture.get());
    const int button = mCaptureButton;
    mCapture.reset();
    mCaptureWindow.reset();
    mCaptureButton = -1;
    if (capture && button >= 0)
        capture->onMouseReleased(MouseButtonID(button), mCaptureLast);
}

void GuiManager::onLostFocus()
{
    cancelCapture();
    if (Window* drag = mDragWindow.get())
        if (WindowDecorator* decorator = drag->getDecorator())
            decorator->onWindowMoveEnded(*drag);
    mDragWindow.reset();
    mPopupCapture = false;
    setHover(nullptr);
    mRepeatKey = -1;
}

// ---------------------------------------------------------------------------------------------
// Input

void GuiManager::updatePointer()
{
    Vector2 position;
    if (mPointerSource && mPointerSource->getPointerPosition(position)) {
        mPointer = position;
        mPointerKnown = true;
    }
}

bool GuiManager::onInputMessage(const ZylInput::InputMessage& message)
{
    const std::string& device = message.getDeviceName();
    const ZylEngine::Tools::Variant& value = message.getValue();
    float number = 0.0f;
    try {
        number = value.getAsFloat();
    } catch (const ZylEngine::Exception&) {
        number = 0.0f;
    }
    if (device == "Mouse") {
        const std::string& element = message.getElementName();
        if (element == "X Axis" || element == "Y Axis")
            return mouseMotion();
        if (element == "Z Axis") {
            mouseMotion();
            return mouseWheel(number);
        }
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

bool GuiManager::mouseMotion()
{
    const Vector2 previous = mPointer;
    updatePointer();
    const Vector2 motion = mPointer - previous;
    if (Window* drag = mDragWindow.get()) {
        drag->setPosition(mPointer - mDragGrab);
        return true;
    }
    Widget* popup = livePopup();
    if (popup && (mPopupCapture || popup->getPopupRectangle().pointInside(mPointer))) {
        RefPointer<Widget> held(popup);
        popup->onPopupMotion(mPointer);
        setHover(nullptr);
        return true;
    }
    if (mCapture.get() || mCaptureButton >= 0) {
        if (!validCapture()) {
            cancelCapture();
        } else {
            RefPointer<Widget> capture(mCapture.get());
            const Vector2 local = localOf(capture.get());
            mCaptureLast = local;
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
        mTooltipShown = false;
        mTooltipTimer = 0.0f;
        if (mCapture.get() || mCaptureButton >= 0) {
            if (validCapture()) {
                RefPointer<Widget> capture(mCapture.get());
                capture->onMousePressed(id, localOf(capture.get()));
                return true;
            }
            cancelCapture();
        }
        if (Widget* popup = livePopup()) {
            RefPointer<Widget> held(popup);
            if (popup->getPopupRectangle().pointInside(mPointer)) {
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
        RefPointer<Window> window(hit.window);
        RefPointer<Widget> widget(hit.widget);
        raise(window.get());
        activate(window.get());
        if (widget) {
            if (!widget->isEffectivelyEnabled())
                return true; // covers its area, raises nothing
            if (widget->takesFocus())
                window->setFocused(widget.get());
            mCapture = widget.get();
            mCaptureWindow = window.get();
            mCaptureButton = button;
            mCaptureLast = localOf(widget.get());
            widget->onMousePressed(id, mCaptureLast);
            return true;
        }
        if (button == ZylInput::MOUSE_LEFT_BUTTON && window->getBorderVisible()) {
            const Vector2 local = mPointer - window->getPosition();
            RefPointer<WindowDecorator> decorator(window->getDecorator());
            // Mended: the layer's close box was hit-tested on decorated windows too, although a
            // decorator draws its own close button elsewhere, so a press on the drawn button
            // dragged the window and a press on blank decoration hid it. The decorator now says
            // where its button is.
            const bool onClose = decorator ? decorator->getPointInCloseButton(*window, local)
                                           : window->getPointInCloseBox(local);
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
        mPopupCapture = false;
        if (popup) {
            RefPointer<Widget> held(popup);
            popup->onPopupReleased(mPointer);
            if (!popup->hasPopup())
                _closePopup(popup);
        }
        return true;
    }
    if (Window* drag = mDragWindow.get(); drag && button == ZylInput::MOUSE_LEFT_BUTTON) {
        RefPointer<Window> held(drag);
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
        if (button != mCaptureButton) {
            capture->onMouseReleased(id, local);
            return true;
        }
        mCapture.reset();
        mCaptureWindow.reset();
        mCaptureButton = -1;
        // Decided once: the release is a click when it lands on the pressed widget.
        const bool click = button == ZylInput::MOUSE_LEFT_BUTTON && hitTest(mPointer).widget == capture.get();
        capture->onMouseReleased(id, local);
        if (click) {
            capture->onClicked(local);
            capture->doCallback(ValueList{Variant(int(button)), Variant(local)}, "onMouseReleased");
        }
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
    if (widget && widget->isEffectivelyEnabled())
        widget->onMouseScrolled(amount);
    return true;
}

bool GuiManager::key(int keyID, bool pressed)
{
    if (pressed && keyID == ZylInput::KEY_ESCAPE && livePopup()) {
        dropPopup();
        return true;
    }
    RefPointer<Widget> focused(focusedWidget());
    if (!focused) {
        if (!pressed && keyID == mRepeatKey)
            mRepeatKey = -1;
        return false;
    }
    if (pressed) {
        focused->onKeyPressed(KeyID(keyID));
        mRepeatKey = isRepeatKey(keyID) ? keyID : -1;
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
    mouseMotion();
    updateHover();
    Theme* theme = getTheme();

    if (Widget* owner = mTooltipOwner.get(); owner && !mTooltipShown && owner == mHover.get()) {
        mTooltipTimer += seconds;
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
                return t + eps < delay ? 0 : int((t - delay) / interval + eps) + 1;
            };
            const int count = std::min(64, due(mRepeatTimer) - due(before));
            for (int i = 0; i < count && mRepeatKey >= 0; ++i)
                focused->onKeyPressed(KeyID(mRepeatKey));
        }
    }

    for (const RefPointer<Window>& window : snapshotWindows())
        if (window->getVisible())
            if (RefPointer<WindowDecorator> decorator = window->getDecorator())
                decorator->onTick(*window, seconds);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void GuiManager::resetBrush(ZylGraphics::Brush& brush, const Rectangle& clip)
{
    brush.setClipRegion(clip);
    brush.setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    brush.setFilterMode(ZylGraphics::BrushFilterLinear);
    brush.setTexture(nullptr);
}

void GuiManager::render(ZylGraphics::Renderer& renderer)
{
    if (mDrawing)
        return;
    struct Drawing {
        bool& flag;
        explicit Drawing(bool& flag) : flag(flag) { flag = true; }
        ~Drawing() { flag = false; }
    } drawing(mDrawing);
    mThemeLooked = false;

    const std::vector<RefPointer<Window>> windows = snapshotWindows();
    // An open list is drawn above the windows of its own band and below any above it: a list
    // left in a window under a modal one never covers the modal window. Nothing is closed while
    // drawing; the next event or frame step does that.
    RefPointer<Widget> popup(mPopup.get());
    Window* popupWindow = popup ? popup->getWindow() : nullptr;
    if (popup && (!popup->hasPopup() || !popup->isEffectivelyVisible() || !popupWindow->getEnabled() ||
                  !windowAllowed(popupWindow, topModal())))
        popup = nullptr;
    if (windows.empty() && !popup && !mTooltipShown)
        return;
    if (!mBrush)
        mBrush = new ZylGraphics::Brush();
    ZylGraphics::Brush& brush = *mBrush;
    brush.setTarget(nullptr, 1.0f);
    brush.begin();
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    brush.setFilterMode(ZylGraphics::BrushFilterLinear);

    const Vector2 display = getDisplaySize();
    const Rectangle screen(0.0f, 0.0f, display.x, display.y);
    auto drawPopup = [&] {
        brush.setOpacity(1.0f);
        resetBrush(brush, screen);
        popup->drawPopup(brush);
        popup = nullptr;
    };
    for (const RefPointer<Window>& window : windows) {
        if (popup && bandOf(*window) > bandOf(*popupWindow))
            drawPopup();
        drawWindow(brush, *window);
    }
    if (popup)
        drawPopup();
    brush.setOpacity(1.0f);
    if (Widget* owner = mTooltipOwner.get(); owner && mTooltipShown && owner->getTooltip()) {
        RefPointer<Widget> tooltip(owner->getTooltip());
        const Vector2 size = tooltip->getSize();
        Vector2 at = mTooltipPosition;
        at.x = std::max(0.0f, std::min(at.x, display.x - size.x));
        at.y = std::max(0.0f, std::min(at.y, display.y - size.y));
        tooltip->_setOverlayOrigin(at - tooltip->getPosition());
        const Rectangle area = tooltip->getScreenRectangle();
        resetBrush(brush, screen);
        Style::fill(brush, area, Style::color(getTheme(), "Tooltip"));
        drawWidget(brush, *tooltip, screen, 1.0f);
    }
    brush.end();
}

void GuiManager::drawWindow(ZylGraphics::Brush& brush, Window& window)
{
    const float opacity = window.getOpacity();
    if (opacity <= 0.0f)
        return;
    brush.setOpacity(opacity);
    const Rectangle outer = window.getRectangle();
    Theme* theme = getTheme();
    if (WindowDecorator* decorator = window.getDecorator()) {
        RefPointer<WindowDecorator> held(decorator);
        drawDecoration(brush, window);
        brush.setOpacity(opacity);
    } else if (window.getBorderVisible()) {
        resetBrush(brush, outer);
        // Mended: a modal window took the theme's translucent background, so the menu and the
        // pictures behind it showed through its text. It covers what lies behind it.
        Color background = Style::widgetColor(theme, "Window", "Background");
        if (window.getModal())
            background.a = 1.0f;
        Style::fill(brush, outer, background);
        const BorderStyle style = Style::border(theme, window.getBorder());
        Style::frame(brush, outer, style.color, style.width);
        if (!window.getText().empty()) {
            const Rectangle title = window.getTitleRectangle();
            Style::fill(brush, title, Style::widgetColor(theme, "Window", "TitleBar"));
            Rectangle textArea = title;
            textArea.left += 6.0f;
            Style::text(brush, Style::font(theme, "WindowTitle"), window.getText(), textArea, false,
                        ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignCenter,
                        Style::widgetColor(theme, "Window", "Title"));
            if (window.getCloseable()) {
                const Rectangle box = window.getCloseRectangle();
                const Color color = Style::widgetColor(theme, "Window", "CloseWindow");
                if (ZylGraphics::Texture* texture = theme ? theme->getWidgetTexture("Window", "CloseWindow", "CloseWindow")
                                                          : nullptr)
                    Style::image(brush, texture, box, Rectangle(0.0f, 0.0f, 1.0f, 1.0f), color);
                else
                    Style::frame(brush, box, color, 2.0f);
            }
        }
    }
    drawWidget(brush, *window.getRoot(), window.getClientRectangle(), opacity);
}

void GuiManager::drawDecoration(ZylGraphics::Brush& brush, Window& window)
{
    WindowDecorator* decorator = window.getDecorator();
    const Vector2 size = window.getSize();
    if (size.x >= 1.0f && size.y >= 1.0f && (window.isDirty() || !window._getDecorationTexture())) {
        // The decorator draws in window-local pixels into a texture of the window's size.
        ZylGraphics::Texture* texture = window._getDecorationTexture();
        if (!texture || texture->getWidth() != int(size.x) || texture->getHeight() != int(size.y)) {
            texture = nullptr;
            if (ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get()) {
                RefPointer<ZylGraphics::Texture> made(renderer->createTexture());
                if (made) {
                    made->initialize(int(size.x), int(size.y), 1, 1, static_cast<ZylGraphics::PixelFormat>(8),
                                     ZylGraphics::Texture::TextureType2D);
                    window._setDecorationTexture(made.get());
                    texture = made.get();
                }
            }
        }
        if (texture) {
            brush.setTarget(texture, 1.0f);
            brush.setClipRegion(Rectangle(0.0f, 0.0f, size.x, size.y));
            brush.setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
            brush.clear();
            brush.setOpacity(1.0f);
            brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
            decorator->onDrawWindow(window, brush);
            brush.setTarget(nullptr, 1.0f);
        }
        window._clearDirty();
    }
    resetBrush(brush, Rectangle(0.0f, 0.0f, getDisplaySize().x, getDisplaySize().y));
    brush.setOpacity(window.getOpacity());
    decorator->onCompositeWindow(window, brush);
}

void GuiManager::drawWidget(ZylGraphics::Brush& brush, Widget& widget, const Rectangle& clip, float opacity)
{
    if (!widget.getVisible() || isEmpty(clip))
        return;
    // A widget wholly outside the visible area is skipped with its subtree. Text may run a little
    // past its own rectangle (labels are smaller than a line), hence the margin.
    Rectangle reach = widget.getScreenRectangle();
    reach.expand(32.0f);
    if (isEmpty(clipTo(reach, clip)))
        return;
    RefPointer<Widget> held(&widget);
    resetBrush(brush, clip);
    brush.setOpacity(opacity);
    widget.onDraw(brush);
    // A custom widget may have drawn into a texture of its own: restore the screen.
    if (brush.getTarget() != nullptr)
        brush.setTarget(nullptr, 1.0f);
    // The children are taken after onDraw: a widget may rebuild them while drawing.
    const std::vector<RefPointer<Widget>> children = widget.getChildren();
    const Rectangle inner = clipTo(clip, widget.getClientRectangle());
    if (!isEmpty(inner))
        for (const RefPointer<Widget>& child : children)
            if (child && child->getParent() == &widget)
                drawWidget(brush, *child, inner, opacity);
    resetBrush(brush, clip);
    brush.setOpacity(opacity);
    widget.onDrawOver(brush);
}

} // namespace ZylGUI
