#pragma once

namespace ZylGraphics {

/// The resource factories, scene factories, image codecs and the font class, registered by
/// the graphics service once a renderer is set.
void registerGraphicsFactories();

} // namespace ZylGraphics
