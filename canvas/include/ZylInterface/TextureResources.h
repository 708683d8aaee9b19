#pragma once
// The textures that fills, strokes and rectangles name by resource ID.

#include <string>

#include "ZylGraphics/Render/Texture.h"

namespace ZylInterface {

/// The "Texture" resource of that ID from the "ResourceManager" (an empty ID: null), loaded in
/// the background or, with background false, before it is returned.
ZylGraphics::Texture* findTextureResource(const std::string& resourceId, bool background = true);

} // namespace ZylInterface
