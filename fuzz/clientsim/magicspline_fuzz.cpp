// Spline and effect description files: the bytes are parsed as either kind, and every spline
// read is tessellated the way a host would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Serkala/Client/MagicEffectRenderable.h"
#include "Serkala/Client/MagicSpline.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/XMLParser.h"

// Parses the same text twice with different callbacks, each in its own try block, so text rejected
// as a spline list is still tried as an effect list. Splines from the first pass are tessellated
// and then queried; effects are only parsed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Serkala::RawMagicSplineList splines;
        ZylEngine::IO::XMLParser parser(new Serkala::MagicSplineListXMLCallback(splines), text);
        parser.parse();
        for (const auto& raw : splines) {
            Serkala::MagicSpline spline;
            spline.setClosed(raw->loop);
            // Only the position p comes from the input; the other values are fixed.
            for (const auto& p : raw->points)
                spline.controlPoints.emplace_back(p, 1.0f, 0.0f, 1.0f, ZylEngine::Math::Color(1, 1, 1, 1));
            // Fewer than two points span no curve, and the limit of 999 bounds the time one input
            // can take.
            if (spline.controlPoints.size() >= 2 && spline.controlPoints.size() < 1000) {
                spline.tessellate(3);
                ZylEngine::Math::Matrix m;
                // Covers both end points, where a neighbour may be lacking.
                for (int i = 0; i < int(spline.curvePoints.size()); ++i)
                    spline.getOrientationMatrix(i, m);
                (void)spline.sample(0.37f);
            }
        }
    } catch (const ZylEngine::Exception&) {
    }
    try {
        std::vector<Serkala::MagicSplineEffect> effects;
        ZylEngine::IO::XMLParser parser(new Serkala::MagicSplineEffectListXMLCallback(effects), text);
        parser.parse();
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
