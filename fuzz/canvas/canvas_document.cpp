// Canvas documents from JSON text: read into a canvas (every canvas class registered), drawn
// on the recording renderer, then every element of every layer (hidden, nested or left out of
// the order too, as an editor may show them) built and drawn with its handles overlay, written
// and read back again.
#include <cstdint>
#include <string>

#include "CanvasFuzzSupport.h"
#include "FuzzSupport.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylInterface/Canvas.h"
#include "ZylInterface/CanvasLayer.h"
#include "ZylInterface/Element.h"

namespace {
// Sets up the recording environment and one brush once, then takes each input through reading,
// rendering, building and drawing its elements, writing and rereading. LLVMFuzzerInitialize has to
// run before the first input, because brush is null until then and the render call dereferences
// it. An engine exception or std::out_of_range ends the work on a document early, but not the
// cleanup after it.
ZylGraphics::Brush* brush = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    CanvasFuzz::environment();
    brush = new ZylGraphics::Brush();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ZylEngine::Tools::ValueMap document;
        ZylEngine::Tools::readValueMapFromJSON(text, document);
        ZylEngine::Tools::RefPointer<ZylInterface::Canvas> canvas(new ZylInterface::Canvas());
        canvas->readFromValueMap(document);
        const ZylEngine::Math::Matrix view(true);
        canvas->render(nullptr, view, 1.0f, *brush, {}, {}, {}, {}, true, false);
        // One default line style serves all elements of the document; the default fill is passed
        // as null instead.
        ZylEngine::Tools::RefPointer<ZylInterface::LineStyle> defaultLineStyle(new ZylInterface::LineStyle());
        for (const auto& [layerID, layer] : canvas->getLayers()) {
            if (!layer)
                continue;
            for (const auto& [elementID, element] : layer->getElements()) {
                if (!element)
                    continue;
                element->buildRenderOperations(canvas->getLineStyles(), defaultLineStyle.get(),
                                               canvas->getFillStyles(), nullptr, canvas->getResourceProvider());
                // Fetched after the build above with the same styles and resource provider.
                for (const auto& operation :
                     element->getRenderOperations(canvas->getLineStyles(), defaultLineStyle.get(),
                                                  canvas->getFillStyles(), nullptr, canvas->getResourceProvider()))
                    operation->render(view);
                ZylEngine::Tools::RefPointer<ZylInterface::ElementHandles> handles(element->getElementHandles());
                // An element may have no handles object, in which case there is no overlay to
                // draw.
                if (handles) {
                    handles->buildRenderOperations({}, 1.0f);
                    for (const auto& operation : handles->getRenderOperations())
                        operation->render(view);
                }
            }
        }
        // The second read gets text made by the writer, not the input, so the reader must cope
        // with what the writer produces. copy is not compared with canvas; a difference between
        // them goes unreported.
        ZylEngine::Tools::ValueMap written;
        canvas->writeToValueMap(written);
        std::string again;
        ZylEngine::Tools::writeValueMapToJSON(written, again);
        ZylEngine::Tools::ValueMap reread;
        ZylEngine::Tools::readValueMapFromJSON(again, reread);
        ZylEngine::Tools::RefPointer<ZylInterface::Canvas> copy(new ZylInterface::Canvas());
        copy->readFromValueMap(reread);
    } catch (const ZylEngine::Exception&) {
    } catch (const std::out_of_range&) {
    }
    // Stands after the catch blocks so that it also runs for rejected documents. The log and the
    // draw list outlive the call and would otherwise grow with each input.
    if (ZylGraphics::BufferManager* buffers = ZylGraphics::BufferManager::GetPointer())
        buffers->flush();
    RecordingTest::currentLog()->clear();
    CanvasFuzz::environment().renderer().draws.clear();
    return 0;
}
