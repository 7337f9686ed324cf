/*
 * Keeps a fixture mesh with its own frame and finds the two foot points on a given tooth side.
 * Faces styled as feet are grouped, each group is reduced to one apex vertex, and the frame's axes
 * then choose and order the points.
 */
#include "core/model/mVIDBFixture.h"

#include "math/mVPlane.h"

#include <istream>
#include <map>
#include <ostream>
#include <vector>

namespace
{
// The smallest vertex id shared by every face of the group; -1 when none is.
int32_t GroupApex(const mVMesh& mesh, const std::vector<int32_t>& group)
{
    // A face adds one use per corner, so a vertex used as often as there are faces belongs to them
    // all. In a closed fan of 4 faces the hub has 4 uses and each rim vertex 2. The map is sorted,
    // so the smallest id wins.
    std::map<int32_t, size_t> uses;
    for (const int32_t f : group)
        for (int k = 0; k < 3; ++k)
            ++uses[mesh.GetFace(f).VtxId(k)];
    for (const auto& entry : uses)
        if (entry.second == group.size())
            return entry.first;
    return -1;
}
} // namespace

void mVIDBFixture::Write(std::ostream& out, int32_t version) const
{
    mVMesh::Write(out, version);
    m_frame.Write(out);
}

bool mVIDBFixture::Read(std::istream& in, int32_t version, mVModel* /*model*/)
{
    if (!mVMesh::Read(in, version, nullptr))
        return false;
    mVFrame frame;
    frame.Read(in);
    if (!in)
        return false;
    m_frame = frame;
    return true;
}

bool mVIDBFixture::LocateFootPoint(mV::ToothSide side, mVPoint& first, mVPoint& second) const
{
    std::vector<int32_t> feet;
    for (int32_t f = 0; f < GetFaceCount(); ++f)
        if (GetFace(f).GetFaceStyle() == FACE_STYLE_FIXTURE_FOOT)
            feet.push_back(f);
    std::vector<std::vector<int32_t>> groups;
    GroupByFace(feet, groups);
    if (groups.size() != 4)
        return false;

    const mVPlane sidePlane(m_frame.GetOrigin(), m_frame.DirZ());
    std::vector<mVPoint> selected;
    for (const auto& group : groups)
    {
        const int32_t apex = GroupApex(*this, group);
        if (apex < 0)
            continue;
        const mVPoint& p = GetVertex(apex).GetPos();
        const double d = sidePlane.DistanceToPoint(p, true);
        // Positive Z is buccal and negative Z lingual; a point exactly on the plane is on neither
        // side.
        if ((side == mV::Buccal && d > 0.0) || (side == mV::Lingual && d < 0.0))
            selected.push_back(p);
    }
    if (selected.size() != 2)
        return false;
    const mVPlane frontPlane(m_frame.GetOrigin(), m_frame.DirX());
    // If the first point found lies ahead along X, the two trade places.
    const bool swap = frontPlane.DistanceToPoint(selected[0], true) > 0.0;
    first = selected[swap ? 1 : 0];
    second = selected[swap ? 0 : 1];
    return true;
}
