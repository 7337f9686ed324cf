/*
 * Seats brackets and frames on a mesh by casting lines along a frame's Z axis and taking the
 * nearest face hit, gum faces left out. One routine slides a whole bracket along Z until its base
 * meets the tooth; another moves a single frame onto the surface and tilts it to the local slope.
 * Both leave their bracket or frame as it was when they return false. A separate rule flips a
 * direction's sign by tooth number.
 */
#include "app/BracketSeating.h"

#include "core/mesh/mVFace.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVTooth.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <optional>
#include <set>
#include <vector>

namespace
{
// The systems whose base sits on a bonding layer.
constexpr double kPadOffset = 0.7;

// The crossing of line with the accepted faces nearest to p (the first of equal ones).
template <typename Accept>
std::optional<std::pair<int32_t, mVPoint>> NearestHit(const mVMesh& mesh, const mVLine& line,
                                                      const mVPoint& p, Accept accept)
{
    std::optional<std::pair<int32_t, mVPoint>> best;
    double bestDistance = 0.0;
    for (int32_t f = 0; f < mesh.GetFaceCount(); ++f)
    {
        const mVFace& face = mesh.GetFace(f);
        mVPoint q;
        if (face.GetFaceStyle() == FACE_STYLE_GUM || !accept(face) ||
            !mesh.IntersectFaceWithLine(f, line, q))
            continue;
        const double distance = (q - p).Magnitude();
        if (!best || distance < bestDistance)
        {
            best.emplace(f, q);
            bestDistance = distance;
        }
    }
    return best;
}
} // namespace

bool SeatBracket(mVBracket* bracket, const std::string& systemName)
{
    if (bracket == nullptr || bracket->GetBracketGeo() == nullptr || bracket->GetTooth() == nullptr)
        return false;
    const mVBracketGeo& shape = *bracket->GetBracketGeo();
    const mVMesh& tooth = *bracket->GetTooth();
    // Neighbouring base triangles share vertices; the set makes each vertex cast one line and
    // count once towards the hit quota below.
    std::set<int32_t> base;
    for (int32_t f = 0; f < shape.GetFaceCount(); ++f)
        if (shape.GetFace(f).GetFaceStyle() == FACE_STYLE_BRACKET_BASE)
            for (int k = 0; k < 3; ++k)
                base.insert(shape.GetFace(f).VtxId(k));

    mVFrame frame = bracket->GetFrame(true);
    const mVVector z = frame.DirZ();
    const bool padded = systemName == "Valdrino-C" || systemName == "Valdrino-M";
    // Every hit counts, equal distances too: a flat base on a flat surface must seat.
    size_t hits = 0;
    std::optional<double> deepest;
    for (int32_t id : base)
    {
        mVPoint p = bracket->GetTransform() * shape.GetVertex(id).GetPos();
        if (padded)
            p = p + z * kPadOffset;
        const auto hit = NearestHit(tooth, mVLine(p, z), p, [](const mVFace&) { return true; });
        if (!hit)
            continue;
        const mVVector pq = p - hit->second;
        // Signed height along z: negative when the hit lies further along z than the vertex.
        const double d = pq.Dot(z) < 0.0 ? -pq.Magnitude() : pq.Magnitude();
        ++hits;
        if (!deepest || d < *deepest)
            deepest = d;
    }
    // A shape without base faces leaves deepest unset and fails here. The quota rounds down: of 9
    // base vertices, 4 must hit.
    if (!deepest || hits < base.size() / 2)
        return false;
    // The smallest height becomes zero and the others stay at or above it: heights 0.4, -0.2 and
    // 0.1 move the origin 0.2 along z and become 0.6, 0 and 0.3.
    frame.SetOrigin(frame.GetOrigin() - z * *deepest);
    bracket->UpdateBaseFrame(frame);
    return true;
}

bool PlaceFrameOnSurface(mVMesh* mesh, mVFrame& frame)
{
    if (mesh == nullptr)
        return false;
    const mVVector z = frame.DirZ();
    // Faces turned away from z are refused, so a nearer hit on the far side of the mesh cannot
    // win.
    const auto hit =
        NearestHit(*mesh, mVLine(frame.GetOrigin(), z), frame.GetOrigin(),
                   [&z](const mVFace& face) { return face.GetNormal().Dot(z) >= 0.0; });
    if (!hit)
        return false;
    // The plane is fitted to the neighbours of all three corners plus the hit, so the tilt follows
    // the surrounding surface and not one triangle.
    std::set<int32_t> ring;
    std::vector<int32_t> adjacent;
    for (int k = 0; k < 3; ++k)
    {
        mesh->GetAdjacentVertices(mesh->GetFace(hit->first).VtxId(k), adjacent);
        ring.insert(adjacent.begin(), adjacent.end());
    }
    std::vector<mVPoint> points;
    for (int32_t id : ring)
        points.push_back(mesh->GetVertex(id).GetPos());
    points.push_back(hit->second);
    std::unique_ptr<mVPlane> plane = mVPlane::LeastSquareFit(points);
    if (!plane)
        return false;
    // A fitted normal may point either way; without the flip the frame could turn over.
    if (plane->Normal().Dot(z) < 0.0)
        plane->Flip();
    const mVVector x = plane->ProjectVector(frame.DirX());
    const mVVector y = plane->Normal() * x;
    frame = mVFrame(hit->second, x, y);
    return true;
}

// Translations flip at index 0 only, for 11-19 and 31-39. Otherwise indices 0 and 1 flip from 31
// up, 4 and 5 flip for those two ranges, and the rest keep their sign: at index 4, tooth 13 turns
// true into false while 23 leaves it.
bool MirrorPositive(int fdi, int index, bool translate, bool positive)
{
    const bool rightSide = (fdi >= 11 && fdi <= 19) || (fdi >= 31 && fdi <= 39);
    bool invert = false;
    if (translate)
        invert = index == 0 && rightSide;
    else if (index == 0 || index == 1)
        invert = fdi >= 31;
    else if (index == 4 || index == 5)
        invert = rightSide;
    return invert ? !positive : positive;
}
