// The community gallery's state: the preview scene behind the gallery window (GalleryWindow.cpp).
#include "SerkalaCharacterDemo/GalleryState.h"

#include "PreviewScene.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Render/RenderQueue.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// The resize listener is registered last because its handler uses the window, which has to exist
// by then. Showing the window and queueing the viewport are left to onPushed.
BrowseGalleryState::BrowseGalleryState(const ValueMap&)
{
    createPreviewScene(mScene, mCameraNode, mCamera, mViewport);
    mGalleryWindow = new BrowseGalleryWindow(this);
    mResizeListener =
        new ZylEngine::Base::MemberFunctionMessageListener<BrowseGalleryState>(this, &BrowseGalleryState::onWindowResized);
    dynamic_cast<ZylEngine::Services::MessageService&>(*SerkalaCharacterDemo::Get().getService("MessageService"))
        .addListener("Window.OnResized", mResizeListener.get());
}

// The listener calls back into this object, so it is removed before the window it would use is
// released. Here a missing message service is passed over. The viewport must leave the render
// queue before its reference is dropped, even if the state was never popped.
BrowseGalleryState::~BrowseGalleryState()
{
    if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(
            SerkalaCharacterDemo::Get().findService("MessageService")))
        messages->removeListener("Window.OnResized", mResizeListener.get());
    hideViewport();
    mGalleryWindow.release();
    mCameraNode.release();
    mCamera.release();
    mViewport.release();
    mScene.release();
}

Serkala::ApplicationState* BrowseGalleryState::factory(const ValueMap& values) { return new BrowseGalleryState(values); }

// Popping only hides the window and unhooks the viewport; both are kept, so a later push shows the
// same objects again.
void BrowseGalleryState::onPushed()
{
    restoreGUI();
    restoreViewport();
}

void BrowseGalleryState::onPopped()
{
    hideGUI();
    hideViewport();
}

void BrowseGalleryState::hideGUI() { mGalleryWindow->hide(); }

// Each push starts over on the first tab with the view button disabled, whatever was chosen before
// the last pop.
void BrowseGalleryState::restoreGUI()
{
    mGalleryWindow->getWindow()->show(false, true);
    mGalleryWindow->getViewButton()->setEnabled(false);
    mGalleryWindow->getTabList()->setSelected(0, true, true);
}

void BrowseGalleryState::hideViewport()
{
    if (mViewport)
        ZylGraphics::RenderQueue::Get().removeListener(mViewport.get());
}

void BrowseGalleryState::restoreViewport()
{
    if (!mViewport)
        return;
    ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
    // Removing first keeps the viewport registered once, even when this runs twice without a
    // hideViewport in between.
    queue.removeListener(mViewport.get());
    queue.addListener(mViewport.get(), 1100);
    if (Serkala::SerkalaBackdropScene* backdrop = SerkalaCharacterDemo::Get().getCurentBackdropScene())
        backdrop->restoreDefaultBackgroundColor(1.5f);
}

void BrowseGalleryState::update(float)
{
    BrowseGalleryWindow& window = *mGalleryWindow;
    // The order of the tests matters: rows are built only while a list is awaited and has arrived.
    // A false result keeps the waiting flag set, so the next update carries on with the rows; true
    // ends the wait.
    if (window.isWaitingForList() && window.isListReceived() &&
        window.buildCharacterRows(BrowseGalleryWindow::RowSecondsPerFrame))
        window.setWaitingForList(false);
    // The status text goes as soon as the first row is in, even while further rows are still being
    // built.
    window.getStatusText()->setVisible(window.isWaitingForList() && window.getCharacterList()->getEntryCount() == 0);
}

void BrowseGalleryState::onWindowResized(const std::string&, const ValueMap& values)
{
    // A message without a width or height counts as 100 for that side.
    const float width = float(ZylEngine::Tools::getValueFromMap(values, "width", Variant(100)).getAsInteger());
    const float height = float(ZylEngine::Tools::getValueFromMap(values, "height", Variant(100)).getAsInteger());
    mGalleryWindow->onResized(width, height);
}

} // namespace SerkalaCharacterDemo
