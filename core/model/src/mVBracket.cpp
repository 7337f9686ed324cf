/*
 * Represents one bracket placed on a tooth: a tooth, a shape borrowed from the bracket kit and a
 * transform that places the shape. Read restores the tooth, shape key and transform, but not the
 * shape itself; one of the Attach methods must then look it up under a system name. Frames are
 * computed from the shape's own frames and the transform, so moving the bracket means replacing
 * the transform. AdjustBracketBasePoint does this to seat the base on the tooth surface.
 */
#include "core/model/mVBracket.h"

#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketKit.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "core/model/src/PlacementUtil.h"
#include "math/mVLine.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <set>
#include <vector>

namespace
{
// How far below the tooth surface the seated base's lowest hit ends up.
constexpr double kBaseDepth = 0.15;
} // namespace

mVBracket::mVBracket()
{
    SetShadowEntity(true);
}

mVBracket::~mVBracket() = default;

void mVBracket::CalculateBox()
{
    if (m_geo == nullptr)
        return;
    // The box is computed on the shape that the kit shares out and is in the shape's own
    // coordinates; m_transform is not applied.
    m_geo->CalculateBox();
    SetBox(m_geo->GetBox().GetMinPnt(), m_geo->GetBox().GetMaxPnt());
}

void mVBracket::Write(std::ostream& out, int32_t /*version*/) const
{
    mVStreamIO::Write(out, GetFDI());
    // With no shape attached, the key that was read is written back, so a bracket whose shape
    // could not be found keeps its reference.
    mVFileGuard::WriteString(out, m_geo != nullptr ? m_geo->GetKey() : m_geoKey);
    mVPlacement::AsPlacement(m_transform).Write(out);
}

bool mVBracket::Read(std::istream& in, int32_t /*version*/, mVModel* model)
{
    int32_t fdi = 0;
    mVStreamIO::Read(in, fdi);
    const std::string key = mVFileGuard::ReadString(in);
    mVMatrix transform;
    transform.Read(in);
    if (!in)
        return false;
    // The members are assigned after this check, so a refused record leaves the bracket unchanged.
    if (!mVPlacement::Is4x4(transform))
    {
        in.setstate(std::ios::failbit);
        return false;
    }
    m_tooth = model != nullptr ? model->GetTooth(fdi) : nullptr;
    m_geoKey = key;
    m_transform = transform;
    return true;
}

void mVBracket::AttachBracketGeo(const std::string& systemName)
{
    m_geo =
        mVBracketKit::GetInstance()->GetBracketGeo(mVBracketKit::FormatKey(systemName, m_geoKey));
}

void mVBracket::AttachMultiBracketGeo(const std::string& systemName)
{
    m_geo = mVBracketKit::GetInstance()->GetMultiBracketGeo(
        mVBracketKit::FormatKey(systemName, m_geoKey));
}

int32_t mVBracket::GetFDI() const
{
    return m_tooth != nullptr ? m_tooth->GetFDI() : -1;
}

bool mVBracket::IsUpper() const
{
    return m_tooth != nullptr ? m_tooth->IsUpper() : true;
}

mVFrame mVBracket::GetFrame(bool base) const
{
    // Without a shape the world frame is transformed, which yields the placement itself.
    mVFrame frame = mVFrame::World();
    if (m_geo != nullptr)
        frame = base ? m_geo->GetBaseFrame() : m_geo->GetSlotFrame();
    frame.Transform(mVPlacement::AsPlacement(m_transform));
    return frame;
}

void mVBracket::UpdateBaseFrame(const mVFrame& frame)
{
    if (m_geo == nullptr)
        return;
    // Stores the transform that carries the shape's base frame onto the given frame, so a
    // following GetFrame(true) returns that frame.
    m_transform = m_geo->GetBaseFrame().GetTransformToFrame(frame).ToMatrix();
}

bool mVBracket::AdjustBracketBasePoint()
{
    if (m_geo == nullptr || m_tooth == nullptr)
        return false;
    // A set, because neighbouring base faces share vertices and each vertex should be measured
    // once.
    std::set<int32_t> base;
    for (const mVFace& face : m_geo->GetFaces())
        if (face.GetFaceStyle() == FACE_STYLE_BRACKET_BASE)
            for (int k = 0; k < 3; ++k)
                base.insert(face.VtxId(k));

    const mVFrame frame = GetFrame(true);
    const mVVector& z = frame.DirZ();
    const mVMatrix place = mVPlacement::AsPlacement(m_transform);
    // Every hit counts, so a base lying evenly on a flat tooth (one distinct distance) seats.
    std::vector<double> hits;
    for (const int32_t id : base)
    {
        const mVPoint p = place * m_geo->GetVertex(id).GetPos();
        const mVLine line(p, z);
        double nearest = 1e10;
        mVPoint best;
        bool found = false;
        for (int32_t f = 0; f < m_tooth->GetFaceCount(); ++f)
        {
            if (m_tooth->GetFace(f).GetFaceStyle() == FACE_STYLE_GUM)
                continue;
            mVPoint q;
            if (!m_tooth->IntersectFaceWithLine(f, line, q))
                continue;
            const double d = p.DistanceToPoint(q);
            if (d < nearest)
            {
                nearest = d;
                best = q;
                found = true;
            }
        }
        // The sign tells the side: positive when the base vertex lies on the +z side of the
        // surface, negative when it is already past it.
        if (found)
            hits.push_back((p - best).Dot(z) < 0.0 ? -nearest : nearest);
    }
    // Half of the base vertices, rounded down, must hit the tooth: 4 hits are enough for 9
    // vertices. The empty test also protects min_element when the base has fewer than two
    // vertices.
    if (hits.empty() || hits.size() < base.size() / 2)
        return false;
    const double lowest = *std::min_element(hits.begin(), hits.end());
    mVFrame moved = frame;
    // With a lowest hit of 0.4 the base moves by -0.15 - 0.4 = -0.55 along z, which puts that
    // vertex at -0.15, just under the surface.
    moved.SetOrigin(frame.GetOrigin() + z * (-kBaseDepth - lowest));
    UpdateBaseFrame(moved);
    return true;
}
