/*
 * Keeps the windows of the interface and decides which of them lies on top, takes the pointer or
 * gets the keys. Window order is the base: getWindowOrder sorts the shown windows bottom to top,
 * and modality, hit-testing and focus are worked out from it. Capture, hover, popup, tooltip and
 * window drag are shared state that has to be ended when its widget or window is hidden, changed
 * or made inert. Handlers called on the way may change the tree, so state is settled first and
 * references are held across such calls. The window list itself holds plain pointers and keeps no
 * window alive; question windows are held separately until answered.
 */
#include "ZylGUI/GuiManager.h"

#include <algorithm>

#include "Style.h"
#include "WidgetDrawing.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylInput/InputMessage.h"

namespace ZylGUI {

namespace {

/// Answers a question window with its caption.
class QuestionAnswer : public GuiCallback {
public:
    QuestionAnswer(GuiManager* manager, Window* window, GuiCallback* callback, const std::string& caption)
        : mManager(manager), mWindow(window), mCallback(callback), mCaption(caption)
    {
    }
    void call(GuiElement*, const ValueList&) override
    {
        // The window may have gone, or been told to forget its manager, before the button answers.
        // The comparison comes before mManager is used, since that pointer is not held.
        if (Window* window = mWindow.get())
            if (window->getGuiManager() == mManager)
                mManager->_answerQuestion(window, mCallback.get(), mCaption);
    }

private:
    GuiManager* mManager;
    // Weak because the window's button holds this callback: a counted reference back to the window
    // would form a ring that keeps both alive.
    WeakPointer<Window> mWindow;
    RefPointer<GuiCallback> mCallback;
    std::string mCaption;
};

} // namespace

// Sorts windows into three bands, bottom to top: plain, modal, and order layer 4 or above. The
// layer is tested first, so a modal window at layer 4 is in band 2. Windows in band 2 stay usable
// while a modal window is shown.
int GuiManager::bandOf(const Window& window)
{
    if (window.getOrderLayer() >= 4)
        return 2;
    return window.getModal() ? 1 : 0;
}

GuiManager::GuiManager()
{
    // The built-in widgets use the same registration as any other class, so a later factory under
    // one of these names replaces it.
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
    // Letting go of the questions may free windows, so it comes before the list is copied.
    mQuestions.clear();
    // Windows outlive the manager only through their holders; they forget it here. Windows
    // nobody ever took hold of are the manager's to free.
    std::vector<Window*> windows = mWindows;
    mWindows.clear();
    for (Window* window : windows) {
        window->_forgetManager();
        if (window->getReferenceCount() == 0) {
            // Taking and dropping the first reference is what frees a window with a count of 0.
            RefPointer<Window> last(window);
        }
    }
}

// The list takes no reference. Until somebody holds the window, getWindowOrder leaves it out, and
// if nobody ever does, the destructor frees it.
Window* GuiManager::createWindow(bool flag)
{
    auto* window = new Window(this, flag);
    mWindows.push_back(window);
    return window;
}

bool GuiManager::holdsWindow(const Window* window) const
{
    // Compares addresses without reading the window, so a pointer to a window already gone can be
    // asked about.
    return window && std::find(mWindows.begin(), mWindows.end(), window) != mWindows.end();
}

void GuiManager::destroyWindow(Window* window)
{
    // Mended: an unknown or already destroyed window used to be hidden and cleared through a
    // stale pointer; only windows this manager still lists are touched.
    if (!holdsWindow(window))
        return;
    // Removing the window from mQuestions may drop its last reference, yet it is still used below.
    // A window with a count of 0 is not held, because releasing that reference on return would
    // free it under its caller.
    RefPointer<Window> keep;
    if (window->getReferenceCount() > 0)
        keep = window;
    window->hide(false);
    ContainerWidget* root = window->getRoot();
    // A copy, because detaching changes the list being walked; it also keeps the children alive
    // until the end.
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

// A null factory removes the class; a second factory for the same name replaces the first.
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
    // An unknown class throws instead of returning null, so callers need no check for it.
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
    // A flag apart from the pointer lets a failed lookup be remembered too, so a missing theme is
    // not searched for again on each call. Clearing the flag, as render does, brings a fresh
    // lookup.
    mThemeLooked = true;
    return mThemeCache.get();
}

// Returns null when the core, the resource manager or a default theme is missing, so drawing code
// has to cope without a theme.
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
    // A size set here wins over the renderer's, but just when both sides are positive. With
    // neither source the result is zero, which callers have to read as unknown.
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
    // Holds the callback during the call; each answer button then keeps its own reference through
    // its QuestionAnswer.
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
    // The text has 5 pixels free on either side inside the frame. With a frame of 5 and a
    // requested width of 100, the window becomes 190 wide and the text 170.
    const float width = std::max(size.x, 2.0f * frame + 180.0f);
    const float textWidth = width - 2.0f * frame - 10.0f;
    ZylGraphics::Font* font = Style::font(theme, "");
    float textHeight = 0.0f;
    // Measured as the label draws it: words wider than a line are broken (a path in a message).
    if (font) {
        std::vector<ZylGraphics::LineInfo> lines;
        font->processText(WidgetDrawing::breakWideWords(font, text, textWidth), true, textWidth, lines);
        textHeight = float(lines.size()) * Style::lineHeight(font);
    }
    // From the top: frame and title, 5 above the text, the text, a gap of 10, a button of 25, and
    // 5 below it. The fixed parts add up to 45, the same 45 taken off the label's height below, so
    // a change here needs one there.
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
    // Laid from the right edge with the last caption first, so the buttons read in the given
    // order. In a client area 200 wide, two buttons land at 115 and 30.
    for (auto it = captions.rbegin(); it != captions.rend(); ++it) {
        x -= 80.0f;
        auto* button = static_cast<ButtonWidget*>(window->createWidget(ButtonWidget::getClassNameStatic()));
        button->setText(*it);
        button->setLayoutName(*it); // the layout report names a question's answers by their captions
        button->setPosition(x, client.getHeight() - 30.0f);
        button->setSize(80.0f, 25.0f);
        button->setCallback(new QuestionAnswer(this, window, callback, *it), "Default");
        x -= 5.0f;
    }
    return window;
}

// Hides the question and takes it off the list before the callback runs, so a handler that opens
// another question finds this one finished. The references are needed because the list may hold
// the last one to the window, and the window's button the last one to the callback. A null
// callback simply closes the question.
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
    // The references keep each window alive while drawing runs code that may let go of it. Taking
    // them is sound because getWindowOrder leaves out windows with a count of 0.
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
    // Band decides first, then layer, then the latest raise: a modal window at layer 0 lies above
    // a plain one at layer 3, and a window at layer 4 above both. Ties keep the order of creation
    // because the sort is stable.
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

// Under a modal window, that window itself and band 2 still react; a second modal window lying
// lower is inert too.
bool GuiManager::windowAllowed(Window* window, Window* modal) const
{
    return !modal || window == modal || bandOf(*window) == 2;
}

Widget* GuiManager::hitWidget(Widget* widget, const Vector2& point) const
{
    if (!widget->getVisible())
        return nullptr;
    // Children are drawn clipped to the client area, so they are hit there and nowhere else. They
    // are walked last to first because the last is drawn on top.
    if (widget->getClientRectangle().pointInside(point)) {
        const auto& children = widget->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it)
                if (Widget* hit = hitWidget(it->get(), point))
                    return hit;
    }
    // A widget without a parent is a window's root and is not a target itself; an empty spot in a
    // window therefore gives no widget.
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
        // Disabled and inert windows are passed over, not treated as a wall: the point goes on to
        // the windows below them.
        if (!window->getEnabled() || !windowAllowed(window, modal))
            continue;
        Widget* widget = hitWidget(window->getRoot(), point);
        // A window with a border takes the point even where no widget does, while a borderless one
        // lets it through to the next window.
        if (widget || (window->getBorderVisible() && window->getRectangle().pointInside(point))) {
            hit.window = window;
            hit.widget = widget;
            return hit;
        }
    }
    return hit;
}

// The growing counter puts the window above the others of its own band and layer, but not above
// higher ones.
void GuiManager::raise(Window* window) { window->_setRaise(++mRaiseCounter); }

void GuiManager::activate(Window* window) { mActive = window; }

Widget* GuiManager::getKeyboardFocus() const { return focusedWidget(); }

Widget* GuiManager::focusedWidget() const
{
    // A modal window takes the keys even if another window is active, and if it has no usable
    // focus the keys go nowhere.
    Window* active = topModal();
    if (!active)
        active = mActive.get();
    if (!active || !active->getVisible() || !active->getEnabled())
        return nullptr;
    Widget* focused = active->getFocused();
    // The stored focus can be out of date: the widget may have moved to another window, or been
    // hidden or disabled along with a parent.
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
    // Called for its effect, not its result: if the new window is modal, a popup open in a window
    // it makes inert is closed at once.
    livePopup();
}

void GuiManager::_onWindowHidden(Window* window)
{
    if (!mDrawing) {
        // If the captured widget still exists it gets its release through cancelCapture. If it is
        // gone, there is just the button left to forget.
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
        // The window's visible flag must already be off when this runs, or the search could pick
        // the same window again.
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
    // Forgotten before it is closed, so a closePopup that calls back into the manager finds no
    // popup to end twice. The reference above keeps the widget alive meanwhile.
    mPopup.reset();
    mPopupCapture = false;
    if (popup)
        popup->closePopup();
}

// Returns the popup if it may still take input, and otherwise ends it and returns null, so asking
// can close a list.
Widget* GuiManager::livePopup()
{
    Widget* popup = mPopup.get();
    if (!popup)
        return nullptr;
    // The widget has closed its list by itself, so the manager has nothing to close and just
    // forgets it.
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
    // Set last, so that nothing the old owner does while closing can clear the new one.
    mPopup = owner;
}

void GuiManager::_closePopup(Widget* owner)
{
    // An owner whose popup has since been replaced must not end the popup of its successor.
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
    // The handlers below may remove either widget from the tree; these references keep both valid
    // to the end.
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
    // Mended: a pointer that left the program's window kept its last position here, so the
    // widget under it stayed hovered and its tooltip stayed up. Outside, nothing is hovered.
    if (!mPointerKnown) {
        setHover(nullptr);
        return;
    }
    // Over an open popup no widget is hovered, since those beneath it are covered. A disabled
    // target counts as none as well.
    if (!(popup && popup->getPopupRectangle().pointInside(mPointer))) {
        target = hitTest(mPointer).widget;
        if (target && !target->isEffectivelyEnabled())
            target = nullptr;
    }
    setHover(target);
}

// A capture ends being valid when its widget moves to another window, not just when it is hidden
// or disabled.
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
    // Cleared before the release is sent, so a handler that reaches this method again finds no
    // capture and the widget gets one release. The release is reported at mCaptureLast, whatever
    // the pointer's present place.
    mCapture.reset();
    mCaptureWindow.reset();
    mCaptureButton = -1;
    if (capture && button >= 0)
        capture->onMouseReleased(MouseButtonID(button), mCaptureLast);
}

// Ends what a press or held key began, because the matching release may go to another program. The
// decorator hears that the move has ended while the window is still known. An open popup stays
// open and loses just its capture.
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

} // namespace ZylGUI
