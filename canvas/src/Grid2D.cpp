/*
 * Builds a square grid of white lines centred on the origin, handing each one to buildLineStyle as
 * a two-point open line whose alpha depends on its index.
 */
#include "ZylInterface/Grid2D.h"

#include <cmath>
#include <cstdlib>

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::ValueMap;

namespace ZylInterface {

void* Grid2D::factory(const ValueMap&) { return new Grid2D(); }

float Grid2D::getLineAlpha(int i)
{
    const double k = std::abs(i);
    float alpha = 0.025f;
    if (std::fmod(k, 4.0) == 0.0)
        alpha = 0.075f;
    if (std::fmod(k, 16.0) == 0.0)
        alpha += 0.1f;
    if (std::fmod(k, 64.0) == 0.0)
        alpha += 0.2f;
    if (std::fmod(k, 256.0) == 0.0)
        alpha += 0.25f;
    if (i == 0)
        alpha += 0.25f;
    return alpha;
}

void Grid2D::onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                     const FillStyleMap&, FillStyle*, CanvasResourceProvider* provider)
{
    LineStyle* style = getLineStyle(lineStyles, defaultLineStyle, provider);
    if (!style)
        return;
    const float extent = Spacing * float(HalfLineCount);
    for (bool vertical : {true, false}) {
        // Both ends are included, giving 2 * HalfLineCount + 1 lines per direction, with the
        // outermost ones closing the square.
        for (int i = -HalfLineCount; i <= HalfLineCount; ++i) {
            const Color colour(1.0f, 1.0f, 1.0f, getLineAlpha(i));
            const float at = Spacing * float(i);
            const Vector2 a = vertical ? Vector2(at, -extent) : Vector2(-extent, at);
            const Vector2 b = vertical ? Vector2(at, extent) : Vector2(extent, at);
            const std::vector<Point2D> line = {Point2D(a, 1.0f, colour, Point2D::FreeHandle),
                                               Point2D(b, 1.0f, colour, Point2D::FreeHandle)};
            buildLineStyle(*style, line, false, false, false, std::string(), "0");
        }
    }
}

} // namespace ZylInterface
