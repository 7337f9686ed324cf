/*
 * Holds tagged points on an image as fractions of its width and height, and turns them into pixel
 * positions and axes on request. Colours are not stored but follow from the tag when reading.
 * Points are looked up by tag, and a missing tag makes the lookup fail or the change do nothing.
 */
#include "core/model/mVImageMeasure.h"

#include "math/mVPoint.h"
#include "math/mVStreamIO.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>

namespace
{
// A 4-byte tag and two 8-byte coordinates, matching what mVImagePoint writes.
constexpr int64_t kPointRecordSize = 4 + 8 + 8;
}

// Adds no candidates, so with this version GetNextPointTag returns 0.
void mVImageMeasure::GetCandidatePoints(std::vector<ImagePointTag>&) const {}

mVColor mVImageMeasure::GetPointColor(ImagePointTag) const
{
    return mVColor(0, 0, 0, 255);
}

void mVImageMeasure::SetMeasurePoint(ImagePointTag tag, double x, double y)
{
    const int index = TryFindPoint(tag);
    if (index >= 0)
        m_points[index].Set(x, y);
}

const mVImagePoint& mVImageMeasure::GetMeasurePoint(int index) const
{
    assert(index >= 0 && static_cast<size_t>(index) < m_points.size());
    return m_points[index];
}

int mVImageMeasure::TryFindPoint(ImagePointTag tag) const
{
    for (size_t i = 0; i < m_points.size(); ++i)
        if (m_points[i].GetTag() == tag)
            return static_cast<int>(i);
    return -1;
}

bool mVImageMeasure::GetPixelPoint(ImagePointTag tag, double width, double height,
                                   mVPoint& point) const
{
    const int index = TryFindPoint(tag);
    if (index < 0)
        return false;
    // At a width of 800, a stored 0.25 becomes pixel 200.
    const double x = m_points[index].X() * width;
    const double y = m_points[index].Y() * height;
    const double limit = std::numeric_limits<int>::max();
    // Written as a negated test so that NaN, which fails every comparison, is rejected too. What
    // passes fits in an int.
    if (!(std::fabs(x) < limit && std::fabs(y) < limit))
        return false;
    point = mVPoint(x, y, 0.0);
    return true;
}

bool mVImageMeasure::GetPixelAxes(ImagePointTag first, ImagePointTag second, double width,
                                  double height, mVVector& u, mVVector& v) const
{
    mVPoint from;
    mVPoint to;
    if (!GetPixelPoint(first, width, height, from) || !GetPixelPoint(second, width, height, to))
        return false;
    const mVVector along = to - from;
    // One point gives no direction: angles and ratios would be NaN.
    if (along.IsZero())
        return false;
    u = along;
    u.Normalize();
    // This is u turned by a quarter: (0.6, 0.8) gives (-0.8, 0.6), again of unit length.
    v = mVVector(-u[1], u[0], 0.0);
    return true;
}

ImagePointTag mVImageMeasure::GetNextPointTag() const
{
    std::vector<ImagePointTag> candidates;
    GetCandidatePoints(candidates);
    // The candidate order decides which point comes next. 0 means that none is left to place.
    for (ImagePointTag tag : candidates)
        if (TryFindPoint(tag) < 0)
            return tag;
    return 0;
}

void mVImageMeasure::Write(std::ostream& out, int) const
{
    mVStreamIO::Write(out, static_cast<int32_t>(m_points.size()));
    for (const mVImagePoint& p : m_points)
        p.Write(out);
}

bool mVImageMeasure::Read(std::istream& in, int)
{
    int32_t count = 0;
    if (!mVStreamIO::Read(in, count))
        return false;
    // A negative count is taken as an empty list, not as an error.
    if (count < 0)
        count = 0;
    if (!mVStreamIO::CountFits(in, count, kPointRecordSize, "image measure points"))
        return false;
    // Grown record by record, so a stream that cannot tell its length never makes the count
    // allocate more than what actually arrived.
    std::vector<mVImagePoint> points;
    for (int32_t i = 0; i < count; ++i)
    {
        mVImagePoint p;
        p.Read(in);
        if (!in)
            return false;
        p.SetColor(GetPointColor(p.GetTag()));
        points.push_back(p);
    }
    // The old points are replaced only after every record has arrived.
    m_points = std::move(points);
    return true;
}
