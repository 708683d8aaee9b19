#include "ZylD3D9Renderer/Win32Window.h"

#include <algorithm>
#include <cstdint>

#include "ZylD3D9Renderer/D3D9Renderer.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/ValueMap.h"
#if ZYL_HAVE_INPUT
#include "ZylInput/InputManager.h"
#include "ZylInput/InputMessage.h"
#endif

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylD3D9Renderer {

namespace {

void broadcast(const std::string& name, const ValueMap& values = ValueMap())
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return;
    if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService")))
        messages->broadcastMessage(name, values);
}

void clearCachedInputStates()
{
    // The input manager's cached action states are cleared when focus changes; any failure there
    // must not stop the window's own handling.
    try {
        ZylEngine::Core* core = ZylEngine::Core::GetPointer();
        if (!core)
            return;
#if ZYL_HAVE_INPUT
        if (auto* input = dynamic_cast<ZylInput::InputManager*>(core->findService("InputManager")))
            input->clearCachedStates();
#endif
    } catch (...) {
    }
}

} // namespace

void dispatchWindowCharacter(unsigned code)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    // Mended: without an input manager the character is dropped, not thrown inside the pump.
    if (!core || code == 0 || code > 255)
        return;
#if ZYL_HAVE_INPUT
    auto* input = dynamic_cast<ZylInput::InputManager*>(core->findService("InputManager"));
    if (!input)
        return;
    // Mended: key transitions wait in the keyboard device's buffer until the input manager's
    // next tick, while characters were handed over at once, so a letter typed right after End,
    // Home or an arrow reached the text entry before that key and landed at the old caret.
    // Whatever the devices hold was read from the window's events before this character: it
    // goes first. (A device may be removed by what its own messages trigger: tick a snapshot.)
    const auto devices = input->getDevices();
    for (const auto& device : devices)
        device->tick();
    input->handleMessage(ZylInput::InputMessage(ZylInput::InputMessageType::Button, "WindowInput",
                                                std::string(1, char(code & 0xFF)), int(code), Variant(1.0f),
                                                input->getCurrentMods()));
#endif
}

Win32Window::Win32Window()
{
    mWindow.setProcedure([this](ZylWindow::Window&, const ZylWindow::WindowMessage& message) { windowProcedure(message); });
}

Win32Window::~Win32Window() { close(); }

void Win32Window::create(int width, int height, bool fullscreen, const std::string& title, void* icon,
                         const ZylEngine::Math::Vector2& position, bool centre)
{
    close();
    if (!mWindow.create(width, height, fullscreen, title, int(position.x), int(position.y)))
        throw ZylEngine::Exception("Unable to create Win32 window");
    int left = 0, top = 0, right = 0, bottom = 0;
    // The icon handle, when given, is the program's picture (ZylWindow::IconImage).
    if (const auto* image = static_cast<const ZylWindow::IconImage*>(icon);
        image && image->width > 0 && image->height > 0 &&
        image->bgra.size() >= size_t(image->width) * size_t(image->height) * 4u)
        mWindow.setIcon(image->width, image->height, image->bgra.data());
    mWindow.getFrameSize(left, top, right, bottom);
    mFrameWidth = fullscreen ? 0 : left + right;
    mFrameHeight = fullscreen ? 0 : top + bottom;
    mPlacement = Placement();
    // Mended: the place was worked out once, with the frame read before the window manager had
    // framed the window (0), so under a manager that draws title bars the window's foot ran off
    // the screen. The place follows the frame once it is known.
    if (centre && !fullscreen)
        place(width, height);
    mWidth = width;
    mHeight = height;
    mWindow.acceptFiles(true);
    mWindow.focus();
}

void Win32Window::close()
{
    mPlacement = Placement();
    if (!mWindow.isOpen())
        return;
    // Mended: pending messages are dropped while the window closes, so no handler (a resize that
    // re-opens the device, say) runs inside the renderer's close or destructor.
    mClosing = true;
    mWindow.close();
    mClosing = false;
}

void Win32Window::pump()
{
    updateCursorVisibility();
    mWindow.pump();
    settlePlacement();
}

namespace {

// A manager that moves the window elsewhere whatever it is asked is left to it.
constexpr int MaxReworks = 6;
constexpr int MaxCorrections = 3;
// After a request the place is read at every pump for so many pumps, later only when the window
// has moved or changed size (a manager slow to answer on a busy machine answers with a move).
constexpr int PolledPumps = 600;

ZylWindow::Rect frameOf(const ZylWindow::Rect& client, const ZylWindow::Rect& outer)
{
    return {client.left - outer.left, client.top - outer.top, outer.right - client.right, outer.bottom - client.bottom};
}

bool sameFrame(const ZylWindow::Rect& a, const ZylWindow::Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

void Win32Window::place(int width, int height)
{
    mPlacement = Placement();
    mPlacement.made = true;
    mPlacement.width = width;
    mPlacement.height = height;
    mWindow.setClientSize(width, height);
    aim();
}

void Win32Window::aim()
{
    Placement& placement = mPlacement;
    ZylWindow::Rect client, outer;
    if (!mWindow.getPlacement(client, outer)) {
        placement.active = false;
        return;
    }
    placement.frame = frameOf(client, outer);
    mFrameWidth = placement.frame.left + placement.frame.right;
    mFrameHeight = placement.frame.top + placement.frame.bottom;
    const int outerWidth = placement.width + mFrameWidth, outerHeight = placement.height + mFrameHeight;
    const ZylEngine::Math::Vector2 screen = ZylEngine::Platform::getPrimaryDisplayResolution();
    const int x = std::max(std::min(int(screen.x) / 2 - outerWidth / 2, int(screen.x) - outerWidth), 0);
    const int y = std::max(std::min(int(screen.y) / 2 - outerHeight / 2, int(screen.y) - outerHeight), 0);
    placement.targetX = x + placement.frame.left;
    placement.targetY = y + placement.frame.top;
    if (client.left == placement.targetX && client.top == placement.targetY) {
        placement.active = false;
        return;
    }
    // The same request again would be answered with the same place, read as no answer yet: the
    // one made stands, its answer read against the place before it.
    if (placement.active && x == placement.askedX && y == placement.askedY)
        return;
    placement.askedX = x;
    placement.askedY = y;
    placement.fromX = client.left;
    placement.fromY = client.top;
    placement.corrections = 0;
    placement.pumps = 0;
    placement.active = true;
    mWindow.requestFramePosition(placement.askedX, placement.askedY);
}

void Win32Window::settlePlacement()
{
    Placement& placement = mPlacement;
    const bool moved = mMoved;
    mMoved = false;
    if (!placement.made || (!moved && !(placement.active && placement.pumps++ < PolledPumps)))
        return;
    ZylWindow::Rect client, outer;
    if (!mWindow.getPlacement(client, outer)) {
        placement.active = false;
        return;
    }
    // The manager has framed the window since (or framed it anew): the place is worked out again.
    if (!sameFrame(frameOf(client, outer), placement.frame)) {
        if (placement.reworks++ < MaxReworks)
            aim();
        return;
    }
    if (!placement.active)
        return;
    if (client.left == placement.targetX && client.top == placement.targetY) {
        placement.active = false;
        return;
    }
    if (client.left == placement.fromX && client.top == placement.fromY)
        return; // not answered yet
    // The manager put the window elsewhere than asked (twm takes the place as its frame's inside,
    // not its corner): the request is moved by what it was off.
    if (placement.corrections++ >= MaxCorrections) {
        placement.active = false;
        return;
    }
    placement.askedX += placement.targetX - client.left;
    placement.askedY += placement.targetY - client.top;
    placement.fromX = client.left;
    placement.fromY = client.top;
    placement.pumps = 0;
    mWindow.requestFramePosition(placement.askedX, placement.askedY);
}

void Win32Window::updateCursorVisibility()
{
    if (mSystemCursorShown || !mWindow.isOpen())
        return;
    int x = 0, y = 0;
    ZylWindow::Window::getCursorPos(x, y);
    const bool inside = isCursorInClient(x, y);
    if (inside != mCursorInClient) {
        ZylWindow::Window::showCursor(!inside);
        mCursorInClient = inside;
    }
}

void Win32Window::setTitle(const std::string& title) { mWindow.setTitle(title); }

void Win32Window::setSize(const ZylEngine::Math::Vector2& size)
{
    mWindow.restore();
    // Mended: the size was taken as the outer one and centred without the frame, so under a
    // window manager the client came out smaller by the frame than the same size at start
    // (1258 x 639 for 1260 x 660) and the frame could run off the screen.
    place(int(size.x), int(size.y));
}

void Win32Window::setCursorPosition(int x, int y)
{
    // Mended: the client area's origin plus (x, y); adding the whole frame size on each axis put
    // the cursor off by the right and bottom borders.
    const ZylWindow::Rect client = mWindow.getClientRect();
    ZylWindow::Window::setCursorPos(client.left + x, client.top + y);
}

bool Win32Window::isCursorInClient(int x, int y) const
{
    return getClientRectangle().pointInside(float(x), float(y));
}

void Win32Window::maximize() { mWindow.maximize(); }
void Win32Window::minimize() { mWindow.minimize(); }
void Win32Window::restore() { mWindow.restore(); }
void Win32Window::focus() { mWindow.focus(); }

ZylEngine::Math::Rectangle Win32Window::getClientRectangle() const
{
    const ZylWindow::Rect client = mWindow.getClientRect();
    return ZylEngine::Math::Rectangle(float(client.left), float(client.top), float(client.right),
                                      float(client.bottom));
}

void Win32Window::getCursorPosition(int& x, int& y) const
{
    ZylWindow::Window::getCursorPos(x, y);
    const ZylWindow::Rect client = mWindow.getClientRect();
    x -= client.left;
    y -= client.top;
}

void Win32Window::windowProcedure(const ZylWindow::WindowMessage& message)
{
    if (mClosing)
        return;
    switch (message.message) {
    case ZylWindow::WM_CLOSE:
        broadcast("Window.OnClosed");
        break;
    case ZylWindow::WM_MOVE: {
        mMoved = true;
        // Mended: the words are sign-extended, so a window left of or above the screen reports
        // negative coordinates.
        ValueMap values;
        values["left"] = Variant(int(int16_t(message.lParam & 0xFFFF)));
        values["top"] = Variant(int(int16_t((message.lParam >> 16) & 0xFFFF)));
        broadcast("Window.OnMoved", values);
        break;
    }
    case ZylWindow::WM_SIZE:
        mMoved = true;
        if (message.wParam != ZylWindow::SIZE_MINIMIZED) {
            ValueMap values;
            values["width"] = Variant(int(message.lParam & 0xFFFF));
            values["height"] = Variant(int((message.lParam >> 16) & 0xFFFF));
            broadcast("Window.OnResized", values);
        }
        break;
    case ZylWindow::WM_ACTIVATE:
    case ZylWindow::WM_SETFOCUS:
        clearCachedInputStates();
        break;
    case ZylWindow::WM_KILLFOCUS:
        try {
            broadcast("Window.OnLostFocus");
        } catch (...) {
        }
        clearCachedInputStates();
        break;
    case ZylWindow::WM_CHAR:
        dispatchWindowCharacter(unsigned(message.wParam));
        break;
    case ZylWindow::WM_MOUSEMOVE:
        if (auto* renderer = dynamic_cast<D3D9Renderer*>(ZylGraphics::Renderer::Get());
            renderer && renderer->getDisplayMode().fullscreen)
            renderer->setHardwareCursorPosition(int(int16_t(message.lParam & 0xFFFF)),
                                                int(int16_t((message.lParam >> 16) & 0xFFFF)));
        break;
    case ZylWindow::WM_DROPFILES: {
        ZylEngine::Tools::ValueList files;
        for (const std::string& file : message.files) {
            ValueMap entry;
            entry["filename"] = Variant(file);
            files.push_back(Variant(entry));
        }
        ValueMap values;
        values["files"] = Variant(files);
        values["dropx"] = Variant(long(message.dropX));
        values["dropy"] = Variant(long(message.dropY));
        broadcast("Window.OnFilesDropped", values);
        break;
    }
    default:
        break;
    }
}

int Win32Window::getScanCode(int virtualKey)
{
    static const int table[][2] = {
        {8, 14},    {9, 15},    {13, 28},   {20, 58},   {27, 1},    {32, 57},   {33, 201},  {34, 209},  {35, 207},
        {36, 199},  {37, 203},  {38, 200},  {39, 205},  {40, 208},  {45, 210},  {46, 211},  {48, 11},   {49, 2},
        {50, 3},    {51, 4},    {52, 5},    {53, 6},    {54, 7},    {55, 8},    {56, 9},    {57, 10},   {65, 30},
        {66, 48},   {67, 46},   {68, 32},   {69, 18},   {70, 33},   {71, 34},   {72, 35},   {73, 23},   {74, 36},
        {75, 37},   {76, 38},   {77, 50},   {78, 49},   {79, 24},   {80, 25},   {81, 16},   {82, 19},   {83, 31},
        {84, 20},   {85, 22},   {86, 47},   {87, 17},   {88, 45},   {89, 21},   {90, 44},   {96, 82},   {97, 79},
        {98, 80},   {99, 81},   {100, 75},  {101, 76},  {102, 77},  {103, 71},  {104, 72},  {105, 73},  {106, 55},
        {107, 78},  {109, 74},  {111, 181}, {112, 59},  {113, 60},  {114, 61},  {115, 62},  {116, 63},  {117, 64},
        {118, 65},  {119, 66},  {120, 67},  {121, 68},  {122, 87},  {123, 88},  {160, 42},  {161, 54},  {162, 29},
        {163, 157}, {164, 56},  {165, 184}, {186, 39},  {187, 13},  {188, 51},  {189, 12},  {190, 52},  {191, 53},
        {192, 41},  {219, 26},  {220, 43},  {221, 27},  {222, 40}};
    for (const auto& entry : table)
        if (entry[0] == virtualKey)
            return entry[1];
    return -1;
}

} // namespace ZylD3D9Renderer
