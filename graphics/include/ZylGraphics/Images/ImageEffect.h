#pragma once

namespace ZylGraphics {

class Image;

/// A pixel operation run by `Image::applyEffect`: reads the source (a copy of the image taken
/// before the effect) and writes the target (the image itself).
class ImageEffect {
public:
    virtual ~ImageEffect() = default;
    virtual void apply(const Image& source, Image& target) = 0;
};

} // namespace ZylGraphics
