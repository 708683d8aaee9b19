/*
 * Sums the values of a disposition's non-null impressions; the argument does not affect the
 * result.
 */
#include "Serkala/Client/CreatureAI.h"

namespace Serkala {

float AIDisposition::getImpression(double) const
{
    float sum = 0.0f;
    for (const auto& impression : impressions)
        if (impression)
            sum += impression->value;
    return sum;
}

} // namespace Serkala
