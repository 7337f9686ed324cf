/*
 * Derives a jaw's coordinate frame from the shape of its mesh alone. Principal axes give the
 * directions but not their order or sign, so OrientAxes and then each public method settle these
 * by counting where section and boundary points lie. Axes are flipped in pairs or swapped with one
 * sign change, so the handedness stays the same throughout.
 */
#include "core/model/mVJawFrameHelper.h"

#include "core/mesh/mVMesh.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Section = std::vector<std::vector<mVEdgePoint>>;

struct Axes
{
    mVPoint origin;
    mVVector a, b, c;
};

Section Cut(const mVMesh& mesh, const mVPoint& origin, const mVVector& normal)
{
    Section section;
    mesh.Intersect(mVPlane(origin, normal), section);
    return section;
}

// +1 for every section point on the positive side of the plane, -1 for every other.
int SideBalance(const Section& section, const mVPlane& plane)
{
    // With 30 points ahead and 10 behind this gives 20; an even spread gives about 0.
    int k = 0;
    for (const auto& polyline : section)
        for (const mVEdgePoint& p : polyline)
            k += plane.DistanceToPoint(p.point, true) > 0.0 ? 1 : -1;
    return k;
}

// The boundary loop with the most vertices (the first on a tie); empty for a closed mesh.
std::vector<int32_t> LargestBoundaryLoop(const mVMesh& mesh)
{
    std::vector<std::vector<int32_t>> loops;
    mesh.FindHoles(loops);
    std::vector<int32_t> largest;
    for (auto& loop : loops)
        if (loop.size() > largest.size())
            largest = std::move(loop);
    return largest;
}

// Steps shared by both frames: principal axes, the arch's long axis first, the third axis
// towards the cut edge. False for fewer than three vertices.
bool OrientAxes(const mVMesh& mesh, Axes& axes)
{
    std::vector<mVPoint> points;
    points.reserve(mesh.GetVertices().size());
    for (const mVVertex& v : mesh.GetVertices())
        points.push_back(v.GetPos());
    const std::unique_ptr<mVFrame> pca = mVFrame::CreateByPCA(points);
    if (!pca)
        return false;
    axes = {pca->GetOrigin(), pca->DirX(), pca->DirY(), pca->DirZ()};
    const mVPoint& o = axes.origin;

    // Each section is cut in the plane that contains the axis being tested. The axis along which
    // the section is more one-sided becomes the first.
    const int k1 = SideBalance(Cut(mesh, o, axes.b), mVPlane(o, axes.a));
    const int k2 = SideBalance(Cut(mesh, o, axes.a), mVPlane(o, axes.b));
    if (std::abs(k1) < std::abs(k2))
    {
        // A quarter turn about c: negating the old a keeps the handedness, which a plain swap
        // would reverse.
        const mVVector oldA = axes.a;
        axes.a = axes.b;
        axes.b = -oldA;
    }

    const std::vector<int32_t> loop = LargestBoundaryLoop(mesh);
    if (!loop.empty())
    {
        const mVLine line(o, axes.c);
        size_t above = 0;
        for (const int32_t id : loop)
        {
            double t = 0.0;
            line.ProjectPoint(mesh.GetVertex(id).GetPos(), &t);
            above += t > 0.0 ? 1 : 0;
        }
        // Most of the loop lies on the negative side, so a half turn about b points c towards it.
        // A closed mesh has no loop and keeps its direction.
        if (above < loop.size() / 2)
        {
            axes.a = -axes.a;
            axes.c = -axes.c;
        }
    }
    return true;
}
} // namespace

bool mVJawFrameHelper::CalculateFrame(const mVMesh& mesh, mVFrame& frame)
{
    Axes axes;
    if (!OrientAxes(mesh, axes))
        return false;
    const mVLine line(axes.origin, axes.a);
    size_t total = 0, ahead = 0;
    // The section lies in the plane of a and c, and each point counts by its side of the origin
    // along a.
    for (const auto& polyline : Cut(mesh, axes.origin, axes.b))
        for (const mVEdgePoint& p : polyline)
        {
            double t = 0.0;
            line.ProjectPoint(p.point, &t);
            ++total;
            ahead += t > 0.0 ? 1 : 0;
        }
    // With 40 of 100 points ahead, a half turn about c makes a point to the fuller side. An empty
    // section turns nothing.
    if (ahead < total / 2)
    {
        axes.a = -axes.a;
        axes.b = -axes.b;
    }
    frame.SetOrigin(axes.origin);
    frame.SetFrame(axes.a, axes.b);
    return true;
}

mVFrame mVJawFrameHelper::CalculateIncisorFrame(const mVMesh& mesh)
{
    Axes axes;
    // Too few vertices give a default frame here, whereas CalculateFrame leaves its frame
    // untouched and returns false.
    if (!OrientAxes(mesh, axes))
        return mVFrame();
    const mVLine lineA(axes.origin, axes.a);
    const mVLine lineC(axes.origin, axes.c);
    size_t total = 0, ahead = 0;
    // The extremes start at 0, so the extents include the origin itself.
    double mostAhead = 0.0, mostBehind = 0.0, lowest = 0.0;
    for (const auto& polyline : Cut(mesh, axes.origin, axes.b))
        for (const mVEdgePoint& p : polyline)
        {
            double tA = 0.0, tC = 0.0;
            lineA.ProjectPoint(p.point, &tA);
            lineC.ProjectPoint(p.point, &tC);
            ++total;
            if (tA > 0.0)
            {
                ++ahead;
                mostAhead = std::max(mostAhead, tA);
            }
            else
            {
                mostBehind = std::min(mostBehind, tA);
            }
            lowest = std::min(lowest, tC);
        }
    // The reach along the final direction of a. If a is turned and the farthest point behind was
    // at -20, the reach becomes 20.
    double e = mostAhead;
    if (ahead < total / 2)
    {
        axes.a = -axes.a;
        axes.b = -axes.b;
        e = -mostBehind;
    }
    // Moves the origin to the section's far end along a and its lowest reach along c. With e = 20
    // and lowest = -6 it shifts 20 along a and 6 against c, away from the cut edge.
    mVFrame frame(axes.origin + axes.a * e + axes.c * lowest, axes.a, axes.b);
    return frame;
}
