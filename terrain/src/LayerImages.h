#pragma once

// Images held by the generator layers: the plain stand-in a layer starts with, one read from a
// file, and a file named through a layer's values.

#include <string>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/PixelFormat.h"
#include "ZylPagedTerrain/TerrainLoader.h"

namespace ZylPagedTerrain::LayerImages {

inline ZylEngine::Tools::RefPointer<ZylGraphics::Image> filledImage(const ZylEngine::Math::Color& colour)
{
    ZylEngine::Tools::RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
    image->setData(nullptr, 128, 128, 1, ZylGraphics::PixelFormat::BGRA8, 0);
    image->fill(colour);
    return image;
}

inline ZylEngine::Tools::RefPointer<ZylGraphics::Image> openedImage(const std::string& file)
{
    ZylEngine::Tools::RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
    image->open(file);
    return image;
}

/// Keeps the file name a layer was given and reads it into the layer's image; a file that
/// cannot be read is logged after `failure` and leaves the image as it was.
inline void openNamedImage(ZylGraphics::Image& image, std::string& file, const ZylEngine::Tools::Variant& value,
                           const std::string& failure)
{
    file = value.getAsString();
    if (file.empty())
        return;
    try {
        image.open(value.getString());
    } catch (const ZylEngine::Exception& e) {
        logTerrainEvent(failure + e.getMessage());
    }
}

} // namespace ZylPagedTerrain::LayerImages
