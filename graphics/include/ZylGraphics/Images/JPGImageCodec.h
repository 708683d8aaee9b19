#pragma once

#include "ZylGraphics/Images/ImageCodec.h"

namespace ZylGraphics {

/// JPEG files through libjpeg: decodes baseline and progressive files into `RGB8`, encodes
/// 8-bit RGB at quality 95.
class JPGImageCodec : public ImageCodec {
public:
    void decode(Image& image, const ZylEngine::Base::Stream& stream) override;
    void encode(const Image& image, ZylEngine::Base::Stream& stream) override;

    static ImageCodec* create();
};

} // namespace ZylGraphics
