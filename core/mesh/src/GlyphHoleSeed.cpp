/*
 * Finds a point in the open part of one contour, trying the cheapest candidate first.
 * GlyphHoleSeed tests the mean of the contour's points, then midpoints between neighbouring
 * crossings on up to seven horizontal lines. IsHoleSeed accepts or refuses each candidate through
 * the even-odd test Inside.
 */
#include "core/mesh/src/GlyphHoleSeed.h"

#include <algorithm>

namespace
{
// Even-odd test of p against one closed contour (xy only).
bool Inside(const std::vector<mVPoint>& contour, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = contour.size() - 1; i < contour.size(); j = i++)
    {
        const mVPoint& a = contour[i];
        const mVPoint& b = contour[j];
        // The half-open comparison counts a vertex level with y once where the outline passes
        // through it, and skips horizontal edges, so the division never meets a zero.
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside;
}

// Inside counter k and outside every contour nested in it (an island in the counter).
bool IsHoleSeed(const std::vector<std::vector<mVPoint>>& contours, size_t k, double x, double y)
{
    if (!Inside(contours[k], x, y))
        return false;
    // Nesting is judged by contour j's first point alone, which suffices while contours do not
    // cross.
    for (size_t j = 0; j < contours.size(); ++j)
        if (j != k && Inside(contours[k], contours[j][0][0], contours[j][0][1]) &&
            Inside(contours[j], x, y))
            return false;
    return true;
}
} // namespace

mVPoint GlyphHoleSeed(const std::vector<std::vector<mVPoint>>& contours, size_t k)
{
    const std::vector<mVPoint>& counter = contours[k];
    mVPoint mean;
    for (const mVPoint& p : counter)
        mean += p;
    mean /= static_cast<double>(counter.size());
    if (IsHoleSeed(contours, k, mean[0], mean[1]))
        return mean;

    double low = counter[0][1], high = low;
    for (const mVPoint& p : counter)
    {
        low = std::min(low, p[1]);
        high = std::max(high, p[1]);
    }
    // With low 0 and high 10 the lines lie at y = 5, 3.7, 6.3 and so on.
    for (double f : {0.5, 0.37, 0.63, 0.23, 0.77, 0.11, 0.89})
    {
        const double y = low + f * (high - low);
        std::vector<double> xs;
        // Crossings of all contours are gathered, so no edge cuts a span between neighbours and
        // its midpoint speaks for the whole span.
        for (const std::vector<mVPoint>& c : contours)
            for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
                if ((c[i][1] > y) != (c[j][1] > y))
                    xs.push_back((c[j][0] - c[i][0]) * (y - c[i][1]) / (c[j][1] - c[i][1]) +
                                 c[i][0]);
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); ++i)
        {
            const double x = (xs[i] + xs[i + 1]) / 2.0;
            if (IsHoleSeed(contours, k, x, y))
                return mVPoint(x, y, 0.0);
        }
    }
    return mean;
}
