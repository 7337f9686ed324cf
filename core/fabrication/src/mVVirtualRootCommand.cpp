/*
 * Extends a tooth mesh beyond its border: a side wall is lofted from the border loop to a shrunken
 * outline on a base plane, and the opening at the far end is filled with triangles. Execute checks
 * the input, builds the plane and the wall, stitches the wall on and then has the hole nearest the
 * plane sealed. The same steps run either on the tooth or on a separate mesh kept in m_preview, in
 * which case the tooth gains no faces. Sealing has to follow stitching, since it searches the mesh
 * for the hole that the wall leaves.
 */
#include "core/fabrication/mVVirtualRootCommand.h"

#include "core/mesh/mVMesh.h"
#include "core/model/mVTooth.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"
#include "math/mVSplineSurface.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace
{
// A mean spacing at or below this cannot size the seal's rings.
constexpr double kMinEdgeLength = 1e-7;
// Largest deviation allowed to the outline fits, in millimetres.
constexpr double kFitDeviation = 0.1;

// Entry i belongs to loop[i]; SealPlanarHole pairs the two by index.
std::vector<mVPoint> LoopPositions(const mVMesh& mesh, const std::vector<int32_t>& loop)
{
    std::vector<mVPoint> points;
    points.reserve(loop.size());
    for (int32_t id : loop)
        points.push_back(mesh.GetVertex(id).GetPos());
    return points;
}

// Mean length of the loop's edges, the closing one included.
double MeanLoopEdge(const std::vector<mVPoint>& points)
{
    double sum = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
        sum += points[i].DistanceToPoint(points[(i + 1) % points.size()]);
    return sum / static_cast<double>(points.size());
}

mVPoint Mean(const std::vector<mVPoint>& points)
{
    mVPoint sum;
    for (const mVPoint& p : points)
        sum += p;
    return sum / static_cast<double>(points.size());
}

std::vector<int32_t> FacesFrom(int32_t first, int32_t end)
{
    // Clamped because a negative count cast to size_t would request a huge vector. FacesFrom(5, 8)
    // gives 5, 6, 7.
    std::vector<int32_t> faces(static_cast<size_t>(std::max(0, end - first)));
    std::iota(faces.begin(), faces.end(), first);
    return faces;
}

// Fills the strip between two spokes, S never the longer one.
void FillStrip(mVMesh* mesh, const std::vector<int32_t>& spokeA, const std::vector<int32_t>& spokeB,
               int32_t centre)
{
    // Both spokes need at least two ids, which SealPlanarHole ensures. With two ids in S and four
    // in T the faces are S0 T0 T1, S0 T1 S1, S1 T1 T2, S1 T2 T3 and S1 T3 centre. Swapping the
    // roles reverses the vertex order, so neighbouring strips can wind differently; Execute later
    // passes these faces to AdjustFaceNormal.
    const bool swap = spokeB.size() < spokeA.size();
    const std::vector<int32_t>& S = swap ? spokeB : spokeA;
    const std::vector<int32_t>& T = swap ? spokeA : spokeB;
    mesh->AddFace(S[0], T[0], T[1], FACE_STYLE_NORMAL);
    for (size_t h = 0; h + 1 < S.size(); ++h)
    {
        mesh->AddFace(S[h], T[h + 1], S[h + 1], FACE_STYLE_NORMAL);
        if (h + 2 < T.size())
            mesh->AddFace(S[h + 1], T[h + 1], T[h + 2], FACE_STYLE_NORMAL);
    }
    for (size_t h = S.size(); h + 1 < T.size(); ++h)
        mesh->AddFace(S.back(), T[h], T[h + 1], FACE_STYLE_NORMAL);
    mesh->AddFace(S.back(), T.back(), centre, FACE_STYLE_NORMAL);
}
} // namespace

mVVirtualRootCommand::mVVirtualRootCommand(mVTooth* tooth, bool separateMesh)
    : m_tooth(tooth), m_separateMesh(separateMesh)
{
}

// Both commands then act on the same tooth, but each owns its own preview mesh.
mVVirtualRootCommand::mVVirtualRootCommand(const mVVirtualRootCommand& other)
    : mVCommand(other), m_tooth(other.m_tooth), m_separateMesh(other.m_separateMesh),
      m_preview(other.m_preview ? std::make_unique<mVMesh>(*other.m_preview) : nullptr),
      m_rootDepth(other.m_rootDepth), m_baseShrink(other.m_baseShrink)
{
}

mVVirtualRootCommand& mVVirtualRootCommand::operator=(const mVVirtualRootCommand& other)
{
    if (this != &other)
    {
        // Copying first means that an exception while duplicating the preview leaves this object's
        // members unchanged; the old preview is freed with the temporary.
        mVVirtualRootCommand copy(other);
        std::swap(m_tooth, copy.m_tooth);
        std::swap(m_separateMesh, copy.m_separateMesh);
        std::swap(m_preview, copy.m_preview);
        std::swap(m_rootDepth, copy.m_rootDepth);
        std::swap(m_baseShrink, copy.m_baseShrink);
    }
    return *this;
}

// Defaulted here, where mVMesh is a complete type, as deleting through unique_ptr requires.
mVVirtualRootCommand::~mVVirtualRootCommand() = default;

bool mVVirtualRootCommand::Execute()
{
    // Without the tooth's axis there is no root direction.
    if (m_tooth == nullptr || !m_tooth->GetFrame().IsValid())
        return false;
    m_tooth->UpdateToothBorder();
    const std::vector<int32_t> border = m_tooth->GetToothBorder();
    if (border.size() < 3)
        return false;
    const std::vector<mVPoint> points = LoopPositions(*m_tooth, border);
    // The negated comparison also rejects a NaN mean, which a plain "at or below" test would let
    // through.
    if (!(MeanLoopEdge(points) > kMinEdgeLength))
        return false;

    const std::unique_ptr<mVPlane> base = CalculateBasePlane(points);
    const std::unique_ptr<mVSplineSurface> side = CreateSideSurface(*base, points);
    if (!side)
        return false;

    std::vector<int> firstRow, lastRow;
    if (m_separateMesh)
    {
        auto preview = std::make_unique<mVMesh>();
        std::vector<int> chain;
        for (const mVPoint& p : points)
            chain.push_back(preview->AddVertex(p));
        StitchSurface(preview.get(), chain, side.get(), true, firstRow, lastRow);
        if (lastRow.empty())
            return false;
        FillUpBase(preview.get(), *base);
        preview->AdjustFaceNormal(FacesFrom(1, preview->GetFaceCount()));
        preview->CalculateFaceNormal();
        preview->CalculateBox();
        // Stored only when complete, so a failed run keeps the earlier preview.
        m_preview = std::move(preview);
        return true;
    }

    // Must be read before stitching: faces numbered from here on count as new and get the gum
    // style, replacing the normal style set while sealing.
    const int32_t oldCount = m_tooth->GetFaceCount();
    StitchSurface(m_tooth, border, side.get(), true, firstRow, lastRow);
    if (lastRow.empty())
        return false;
    FillUpBase(m_tooth, *base);
    const std::vector<int32_t> added = FacesFrom(oldCount, m_tooth->GetFaceCount());
    for (int32_t f : added)
        m_tooth->GetFace(f).SetFaceStyle(FACE_STYLE_GUM);
    m_tooth->AdjustFaceNormal(added);
    m_tooth->CalculateFaceNormal();
    m_tooth->CalculateBox();
    m_tooth->SetUpdateVBO(true);
    return true;
}

std::unique_ptr<mVPlane>
mVVirtualRootCommand::CalculateBasePlane(const std::vector<mVPoint>& points) const
{
    const mVFrame& frame = m_tooth->GetFrame();
    const mVLine axis(frame.GetOrigin(), frame.DirZ());
    // Starting from zero keeps the plane from being measured from a point behind the frame's
    // origin. Border points at -1, 2 and 3 along the axis with a root depth of 5 put the plane at
    // 8; if all were negative it would lie at 5.
    double deepest = 0.0;
    for (const mVPoint& p : points)
    {
        double t = 0.0;
        axis.ProjectPoint(p, &t);
        deepest = std::max(deepest, t);
    }
    return std::make_unique<mVPlane>(frame.GetOrigin() + frame.DirZ() * (deepest + m_rootDepth),
                                     frame.DirZ());
}

std::unique_ptr<mVSplineSurface>
mVVirtualRootCommand::CreateSideSurface(const mVPlane& base,
                                        const std::vector<mVPoint>& points) const
{
    const std::unique_ptr<mVSplineCurve> top =
        mVSplineCurve::MakeApproximateCurve(points, {}, true, kFitDeviation);
    if (!top)
        return nullptr;
    std::vector<mVPoint> outline;
    outline.reserve(points.size());
    for (const mVPoint& p : points)
        outline.push_back(base.ProjectPoint(p));
    const mVPoint centre = Mean(outline);
    // A shrink of 0 keeps the projected outline and 1 collapses it onto the centre; at 0.25 a
    // point 4 mm away ends 3 mm away.
    for (mVPoint& q : outline)
        q = q + (centre - q) * m_baseShrink;
    const std::unique_ptr<mVSplineCurve> bottom =
        mVSplineCurve::MakeApproximateCurve(outline, {}, true, kFitDeviation);
    if (!bottom)
        return nullptr;
    return mVSplineSurface::CreateLoftSurface({top.get(), bottom.get()});
}

bool mVVirtualRootCommand::SealPlanarHole(mVMesh* mesh, const std::vector<int32_t>& loop)
{
    if (mesh == nullptr || loop.size() < 3)
        return false;
    const std::vector<mVPoint> points = LoopPositions(*mesh, loop);
    const double edge = MeanLoopEdge(points);
    if (!(edge > kMinEdgeLength))
        return false;
    const mVPoint centre = Mean(points);
    const int32_t centreId = mesh->AddVertex(centre);

    std::vector<std::vector<int32_t>> spokes(loop.size());
    for (size_t i = 0; i < loop.size(); ++i)
    {
        // Rings are spaced at roughly the mean edge length. A distance of 10 with an edge of 3
        // gives 3 steps, so new vertices at one and two thirds; a distance of 4 is raised from 1
        // step to 2, giving one midpoint. The centre is shared and is not part of any spoke.
        const int steps = std::max(2, static_cast<int>(points[i].DistanceToPoint(centre) / edge));
        const mVVector toCentre = centre - points[i];
        spokes[i].push_back(loop[i]);
        for (int w = 1; w < steps; ++w)
            spokes[i].push_back(mesh->AddVertex(points[i] + toCentre * (double(w) / steps)));
    }
    for (size_t i = 0; i < spokes.size(); ++i)
        FillStrip(mesh, spokes[i], spokes[(i + 1) % spokes.size()], centreId);
    return true;
}

void mVVirtualRootCommand::FillUpBase(mVMesh* mesh, const mVPlane& base)
{
    std::vector<std::vector<int32_t>> loops;
    mesh->FindHoles(loops);
    const std::vector<int32_t>* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const std::vector<int32_t>& loop : loops)
    {
        if (loop.empty())
            continue;
        // Only the first vertex stands for its loop, and on a tie the loop found first wins.
        const double d = base.DistanceToPoint(mesh->GetVertex(loop.front()).GetPos(), false);
        if (d < best)
        {
            best = d;
            nearest = &loop;
        }
    }
    // Other holes stay open, and a mesh without holes is left as it is.
    if (nearest != nullptr)
        SealPlanarHole(mesh, *nearest);
}
