#pragma once
// Helpers of the canvas tests: the canvas classes registered with the class factory, an
// environment on the capturing recording renderer with an empty canvas shader, and readers of
// the vertices an operation holds.

#include <filesystem>
#include <string>
#include <vector>

#include "BrushTestSupport.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylInterface/FillStyle.h"
#include "ZylInterface/LineStyle.h"
#include "ZylInterface/RenderOperation.h"

namespace CanvasTest {

/// Registers the element, renderer and effect classes a canvas document may name.
void registerCanvasClasses();

/// A line style of two airbrushes carrying all four effects between them: a soft black shadow
/// (offset (20, -20) with variation, sizes multiplied) and a straight red rim with a disabled
/// colour variation.
ZylInterface::LineStyle* styleWithEveryEffect();
/// A fill style of an invisible solid fill and a texture fill of the texture in the blend mode.
ZylInterface::FillStyle* texturedFill(ZylGraphics::Texture* texture, ZylGraphics::BrushBlendMode blend);

/// The vertices of an operation's buffer (none without a buffer).
std::vector<BrushTest::Vertex> verticesOf(const ZylInterface::RenderOperation& operation);
/// All vertices of a list of operations, in order.
std::vector<BrushTest::Vertex> verticesOf(const ZylInterface::RenderOperationList& operations);
/// The bytes of an operation's buffer.
std::vector<uint8_t> bytesOf(const ZylInterface::RenderOperation& operation);

/// The capturing renderer (800 x 600 display) of the brush tests with an empty
/// "shaders/canvas.shader", a default texture and the canvas classes registered.
class Environment {
public:
    explicit Environment(int width = 800, int height = 600);
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    BrushTest::CapturingRenderer& renderer() { return mBrush.renderer(); }
    RecordingTest::RecordingEnvironment& base() { return mBrush.base(); }
    /// A texture resource of that ID and size, known to the resource manager.
    ZylGraphics::Texture* texture(const std::string& id, int width = 4, int height = 4);

private:
    BrushTest::BrushEnvironment mBrush;
    std::filesystem::path mFolder;
};

} // namespace CanvasTest
