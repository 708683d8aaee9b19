#pragma once

#include "ZylGraphics/Images/ImageCodec.h"

namespace ZylGraphics {

/// PNG files through libpng: decodes every PNG into `RGBA8`, encodes 8-bit RGB or RGBA.
class PNGImageCodec : public ImageCodec {
public:
    void decode(Image& image, const ZylEngine::Base::Stream& stream) override;
    void encode(const Image& image, ZylEngine::Base::Stream& stream) override;

    static ImageCodec* create();
};

} // namespace ZylGraphics
