/*
 * Makes the canvas library known to the engine: the canvas widget goes to the GUI service, and the
 * elements, line style renderers, effects and fills go to the class factory under their class
 * names. There are two ways in. ZylCreatePlugin hands out a new extension and leaves the call of
 * initialize to its caller, while ZylGraphics2Library_Initialize creates one and initializes it at
 * once. Either way the GuiService and ClassFactory services must be in place before initialize
 * runs.
 */
#include "ZylInterface/ZylInterfaceExtension.h"

#include <new>

#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGUI/GuiManager.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/CanvasWidget.h"
#include "ZylInterface/LineStyleEffects.h"
#include "ZylInterface/PenLineStyleRenderer.h"
#include "ZylInterface/Rectangle2D.h"
#include "ZylInterface/Spline2D.h"
#include "ZylInterface/TextureFillRenderer.h"
#include "ZylInterface/TexturePenLineStyleRenderer.h"
#include "ZylInterface/TextureSprayLineStyleRenderer.h"

using ZylEngine::Tools::ValueMap;

namespace ZylInterface {

void ZylInterfaceExtension::initialize(ZylEngine::Core&, const ValueMap&)
{
    ZylEngine::Core& core = ZylEngine::Core::Get();
    auto* gui = dynamic_cast<ZylGUI::GuiService*>(core.getService("GuiService"));
    // Checked before anything is registered, so a failure here leaves the engine as it was.
    if (!gui)
        throw ZylEngine::Exception("The service GuiService is not the GUI service");
    gui->addWidgetFactory(CanvasWidget::getClassNameStatic(), &CanvasWidget::factory);

    // A cast to a reference throws std::bad_cast on the wrong type, where the pointer cast above
    // gives null and needs its own check.
    auto& factory = dynamic_cast<ZylEngine::Services::ClassFactory&>(*core.getService("ClassFactory"));
    const std::string element = "RefCounted,Element";
    const std::string renderer = "RefCounted,LineStyleRenderer";
    const std::string effect = "RefCounted,LineStyleEffect";
    const std::string fill = "RefCounted,FillStyleRenderer";
    // Documents name the class of an element or style, and reading one fails for a name without a
    // factory. A new class that can be saved therefore needs a line here, and a renamed one would
    // no longer match older documents.
    factory.addClass<Spline2D>(Spline2D::getClassNameStatic(), element, "Spline2D", ValueMap());
    factory.addClass<Rectangle2D>(Rectangle2D::getClassNameStatic(), element, "Rectangle2D", ValueMap());
    factory.addClass<PenLineStyleRenderer>(PenLineStyleRenderer::getClassNameStatic(), renderer, "Pen", ValueMap());
    factory.addClass<AirbrushLineStyleRenderer>(AirbrushLineStyleRenderer::getClassNameStatic(), renderer, "Airbrush",
                                                ValueMap());
    factory.addClass<TexturePenLineStyleRenderer>(TexturePenLineStyleRenderer::getClassNameStatic(), renderer,
                                                  "Texture Pen", ValueMap());
    factory.addClass<TextureSprayLineStyleRenderer>(TextureSprayLineStyleRenderer::getClassNameStatic(), renderer,
                                                    "Texture Spray", ValueMap());
    factory.addClass<ColorVariationLineStyleEffect>(ColorVariationLineStyleEffect::getClassNameStatic(), effect,
                                                    "Color Variation", ValueMap());
    factory.addClass<ModifySizeLineStyleEffect>(ModifySizeLineStyleEffect::getClassNameStatic(), effect, "Modify Size",
                                                ValueMap());
    factory.addClass<ModifyColorLineStyleEffect>(ModifyColorLineStyleEffect::getClassNameStatic(), effect,
                                                 "Modify Color", ValueMap());
    factory.addClass<ModifyPositionLineStyleEffect>(ModifyPositionLineStyleEffect::getClassNameStatic(), effect,
                                                    "Modify Position", ValueMap());
    factory.addClass<SolidFillRenderer>(SolidFillRenderer::getClassNameStatic(), fill, "Solid Fill", ValueMap());
    factory.addClass<TextureFillRenderer>(TextureFillRenderer::getClassNameStatic(), fill, "Texture Fill", ValueMap());
}

const char* ZylInterfaceExtension::getDescription() const
{
    return "Provides several interfaces providing real-time information on the Zyl Engine.";
}
const char* ZylInterfaceExtension::getVersion() const { return "1.0.0"; }
const char* ZylInterfaceExtension::getAuthor() const { return "Halvern Inc"; }
const char* ZylInterfaceExtension::getName() const { return "Zyl Grpahics2 Library"; }

// The extension is held just for this call, so initialize must not register anything that points
// back to the extension object.
void ZylGraphics2Library_Initialize(ZylEngine::Core& core)
{
    ZylEngine::Tools::RefPointer<ZylInterfaceExtension> extension(new ZylInterfaceExtension());
    extension->initialize(core, ValueMap());
}

} // namespace ZylInterface

// C linkage keeps the exported name unmangled so that a loader can find it by that plain name, and
// the visibility attribute exports it even in a build that hides symbols by default. With
// std::nothrow a failed allocation comes back as null instead of as an exception crossing the C
// interface.
extern "C" __attribute__((visibility("default"))) ZylEngine::Base::Extension* ZylCreatePlugin()
{
    return new (std::nothrow) ZylInterface::ZylInterfaceExtension();
}
