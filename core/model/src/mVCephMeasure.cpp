/*
 * Computes a set of measurements from points marked on an image. PrepareCandidate builds the item
 * list for a mode, with the ruler in front; Compute then evaluates the point-based items in
 * pixels, lets ScaleLengths turn lengths into millimetres, and finally forms ratios and sums from
 * the finished items. Each item carries a valid flag, which later steps and GetMeasureSegment test
 * before they use it.
 */
#include "core/model/mVCephMeasure.h"

#include "core/model/src/CephAnalysisTables.h"
#include "math/mVLine.h"
#include "math/mVPoint.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
// Millimetres between the ruler's two ends (landmarks 19 and 20).
constexpr double kRulerLength = 10.0;
// PrepareCandidate puts the ruler first, so a search by this name finds it ahead of any other
// item.
constexpr MeasureItemName kRulerItem = 0;

bool IsLength(MeasureType kind)
{
    return kind == MeasureDistance || kind == MeasureAlongLine || kind == MeasureAcrossLine ||
           kind == MeasurePointToLine;
}

// Unsigned angle in degrees; the cosine is clamped so rounding never leaves acos's domain.
double AngleInDegrees(mVVector a, mVVector b)
{
    // The vectors are taken by value, so normalising them leaves the caller's untouched; with unit
    // length their dot product is the cosine.
    a.Normalize();
    b.Normalize();
    return std::acos(std::clamp(a.Dot(b), -1.0, 1.0)) * 180.0 / mVPi;
}

// The line through origin perpendicular to a-b in the image plane.
mVLine AcrossLine(const mVPoint& origin, const mVPoint& a, const mVPoint& b)
{
    // The product with the image normal makes a quarter turn: for a to b along x, the line runs
    // along y.
    return mVLine(origin, (b - a) * mVVector(0.0, 0.0, 1.0));
}

double ProjectedDistance(const mVLine& line, const mVPoint& a, const mVPoint& b)
{
    // Counts only the separation along the line: on a line along x, the points (0, 0) and (3, 4)
    // are 3 apart.
    return line.ProjectPoint(a).DistanceToPoint(line.ProjectPoint(b));
}

bool Percent(double numerator, double denominator, double& value)
{
    if (mVTolerance::IsZero(denominator))
        return false;
    value = 100.0 * numerator / denominator;
    return true;
}

// One item of a landmark kind from its points; false when it has no value.
bool Evaluate(MeasureType kind, const std::vector<mVPoint>& p, double& value)
{
    const size_t n = p.size();
    switch (kind)
    {
    case MeasureDistance:
        if (n < 2)
            return false;
        value = p[0].DistanceToPoint(p[1]);
        return true;
    case MeasureAngle:
        if (n < 3)
            return false;
        // The middle point is the vertex of the angle.
        value = AngleInDegrees(p[0] - p[1], p[2] - p[1]);
        return true;
    case MeasureAlongLine:
        if (n < 4)
            return false;
        value = ProjectedDistance(mVLine(p[2], p[3]), p[0], p[1]);
        return true;
    case MeasureAcrossLine:
        if (n < 4)
            return false;
        value = ProjectedDistance(AcrossLine(p[2], p[2], p[3]), p[0], p[1]);
        return true;
    case MeasurePointToLine:
        if (n < 3)
            return false;
        value = mVLine(p[1], p[2]).DistanceToPoint(p[0]);
        return true;
    case MeasureLengthRatio:
        // The first length as a percentage of the second: 20 against 80 gives 25. Both are in
        // pixels, so the scale cancels out and IsLength leaves this kind out.
        if (n == 4)
            return Percent(p[0].DistanceToPoint(p[1]), p[2].DistanceToPoint(p[3]), value);
        if (n == 6)
        {
            // P4 P5 gives the reference direction, and both spans are measured at right angles to
            // it. Where the line passes does not matter, because only distances between
            // projections are used.
            const mVLine line = AcrossLine(p[2], p[4], p[5]);
            return Percent(ProjectedDistance(line, p[0], p[1]), ProjectedDistance(line, p[2], p[3]),
                           value);
        }
        return false;
    case MeasureLineAngle:
        // Directions count, not just lines: parallel pairs give 0 and opposite ones 180.
        if (n == 4)
            value = AngleInDegrees(p[1] - p[0], p[3] - p[2]);
        else if (n == 6)
        {
            // From the midpoint of P2 P3 to the midpoint of P4 P5.
            const mVVector between = ((p[4] - p[2]) + (p[5] - p[3])) * 0.5;
            value = AngleInDegrees(p[1] - p[0], between);
        }
        else
            value = 0.0;
        return true;
    default:
        return false;
    }
}

} // namespace

void mVCephMeasure::GetCandidatePoints(std::vector<ImagePointTag>& out) const
{
    // The set merges points shared by several items, so each tag is added to out once, in
    // ascending order.
    std::set<ImagePointTag> tags;
    for (const mVCephItem& item : m_items)
        tags.insert(item.GetRelyPoint().begin(), item.GetRelyPoint().end());
    out.insert(out.end(), tags.begin(), tags.end());
}

mVColor mVCephMeasure::GetPointColor(ImagePointTag) const
{
    return mVColor(255, 0, 0, 255);
}

void mVCephMeasure::PrepareCandidate(CephMeasureMode mode)
{
    m_mode = mode;
    // Earlier results go with the old items, so Compute has to run again after a change of mode.
    m_items.clear();
    m_items.emplace_back(kRulerItem, MeasureDistance, 0.0, 0.0,
                         std::initializer_list<int32_t>{19, 20});
    std::vector<mVCephItem> analysis = CephAnalysisTables::Items(mode);
    m_items.insert(m_items.end(), std::make_move_iterator(analysis.begin()),
                   std::make_move_iterator(analysis.end()));
}

const mVCephItem* mVCephMeasure::GetMeasureItem(MeasureItemName name) const
{
    for (const mVCephItem& item : m_items)
        if (item.GetItemName() == name)
            return &item;
    return nullptr;
}

void mVCephMeasure::Compute()
{
    // Without this, an item whose points have since been removed would keep its old value as
    // valid.
    for (mVCephItem& item : m_items)
        item.SetValid(false);

    for (mVCephItem& item : m_items)
    {
        const MeasureType kind = item.GetMeasureType();
        if (kind == MeasureRatio || kind == MeasureSum)
            continue;
        std::vector<mVPoint> points;
        double value = 0.0;
        if (ItemPoints(item, points) && Evaluate(kind, points, value))
        {
            item.SetValue(value);
            item.SetValid(true);
        }
    }

    // Has to stand between the two passes: sums of lengths must add millimetres, and the second
    // pass would otherwise read pixel values.
    ScaleLengths();

    // Runs in list order, so a ratio or sum that relies on another one gets a value only if that
    // one stands earlier in the list.
    for (mVCephItem& item : m_items)
    {
        double value = 0.0;
        if (ComputeFromItems(item, value))
        {
            item.SetValue(value);
            item.SetValid(true);
        }
    }
}

void mVCephMeasure::SetImageSize(double width, double height)
{
    m_imageWidth = width;
    m_imageHeight = height;
}

bool mVCephMeasure::ItemPoints(const mVCephItem& item, std::vector<mVPoint>& points) const
{
    double width = m_imageWidth;
    double height = m_imageHeight;
    // Until a usable image size is set, the sides of the image rectangle stand in for it.
    if (width <= 0.0 || height <= 0.0)
    {
        const mVOrientRect::Corners& c = m_imageRect.GetCornerPoint();
        width = c[1].Distance(c[2]);
        height = c[1].Distance(c[0]);
    }
    for (ImagePointTag tag : item.GetRelyPoint())
    {
        mVPoint p;
        if (!GetPixelPoint(tag, width, height, p))
            return false;
        points.push_back(p);
    }
    return true;
}

void mVCephMeasure::ScaleLengths()
{
    auto ruler =
        std::find_if(m_items.begin(), m_items.end(),
                     [](const mVCephItem& item) { return item.GetItemName() == kRulerItem; });
    if (ruler == m_items.end() || !ruler->IsValid())
        return;
    // Copied before the loop because the ruler is itself scaled there and ends at 10. With a ruler
    // of 50 pixels, a length of 120 pixels becomes 120 * 10 / 50 = 24 mm.
    const double rulerValue = ruler->GetValue();
    if (mVTolerance::IsZero(rulerValue))
    {
        // Both ends on one spot: no scale can be told, so the ruler has no value.
        ruler->SetValid(false);
        return;
    }
    for (mVCephItem& item : m_items)
        if (item.IsValid() && IsLength(item.GetMeasureType()))
            item.SetValue(item.GetValue() * kRulerLength / rulerValue);
}

bool mVCephMeasure::ComputeFromItems(const mVCephItem& item, double& value) const
{
    const std::vector<MeasureItemName>& names = item.GetRelyItem();
    if (item.GetMeasureType() == MeasureRatio)
    {
        if (names.size() < 2)
            return false;
        const mVCephItem* a = GetMeasureItem(names[0]);
        const mVCephItem* b = GetMeasureItem(names[1]);
        // A missing, invalid or zero divisor leaves the ratio without a value. The result is a
        // plain quotient, unlike the percentage of MeasureLengthRatio.
        if (!a || !b || !a->IsValid() || !b->IsValid() || mVTolerance::IsZero(b->GetValue()))
            return false;
        value = a->GetValue() / b->GetValue();
        return true;
    }
    if (item.GetMeasureType() == MeasureSum)
    {
        double sum = 0.0;
        for (MeasureItemName name : names)
        {
            const mVCephItem* part = GetMeasureItem(name);
            // One part without a value voids the whole sum, so a partial total is never shown.
            if (!part || !part->IsValid())
                return false;
            sum += part->GetValue();
        }
        value = sum;
        return true;
    }
    return false;
}

void mVCephMeasure::GetMeasureSegment(MeasureItemName name, std::vector<ItemSegment>& out) const
{
    const mVCephItem* item = GetMeasureItem(name);
    if (!item || !item->IsValid())
        return;
    // Compute marks a point-based item valid only after Evaluate has checked its point count,
    // which is what the fixed indexes below rely on.
    const std::vector<ImagePointTag>& t = item->GetRelyPoint();
    std::set<ItemSegment> segments;
    switch (item->GetMeasureType())
    {
    case MeasureDistance:
        segments.emplace(t[0], t[1]);
        break;
    case MeasureAngle:
        segments.emplace(t[0], t[1]);
        segments.emplace(t[1], t[2]);
        break;
    case MeasureLineAngle:
        if (t.size() == 4)
        {
            segments.emplace(t[0], t[1]);
            segments.emplace(t[2], t[3]);
        }
        break;
    case MeasureRatio:
    case MeasureSum:
        // The parts append to out directly and bypass the local set, so a segment shared by two
        // parts appears twice. The recursion ends only if items do not refer to each other in a
        // circle.
        for (MeasureItemName part : item->GetRelyItem())
            GetMeasureSegment(part, out);
        break;
    default:
        break;
    }
    out.insert(out.end(), segments.begin(), segments.end());
}
