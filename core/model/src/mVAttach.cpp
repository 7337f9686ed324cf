/*
 * Holds one attachment: a shape placed by a transform on a tooth for a range of steps. The shape
 * is reached through the plain pointer m_geo; if it is a free shape read from a record,
 * m_ownedFree keeps it alive, so the two must change together. A record carries a free shape in
 * full and otherwise only an id, which Read looks up in the kit. Mark outlines are cut in the
 * shape's own frame and then moved by the transform.
 */
#include "core/model/mVAttach.h"

#include "core/model/mVAttachGeoFixed.h"
#include "core/model/mVAttachGeoFree.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "core/model/src/PlacementUtil.h"
#include "math/mVPlane.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>

mVAttach::mVAttach() : m_transform(mVPlacement::Identity4())
{
    SetShadowEntity(true);
}

// The base part starts fresh and only the box and state are carried over. The copy counts as not
// yet initiated and gets a default step matrix, unlike an assignment, which copies both.
mVAttach::mVAttach(const mVAttach& other) : mVEntity()
{
    SetShadowEntity(true);
    SetBox(other.GetBox().GetMinPnt(), other.GetBox().GetMaxPnt());
    m_nState = other.m_nState;
    CopyFields(other);
    m_bGeoInitiated = false;
    m_stepMat = mVMatrix();
}

mVAttach& mVAttach::operator=(const mVAttach& other)
{
    if (this != &other)
    {
        mVEntity::operator=(other);
        CopyFields(other);
        m_bGeoInitiated = other.m_bGeoInitiated;
        m_stepMat = other.m_stepMat;
    }
    return *this;
}

mVAttach::~mVAttach() = default;

// Copies share one free shape through m_ownedFree. m_bGeoInitiated and m_stepMat are left to the
// caller, since copying, assigning and reading each treat them differently.
void mVAttach::CopyFields(const mVAttach& other)
{
    m_geo = other.m_geo;
    m_ownedFree = other.m_ownedFree;
    m_attachId = other.m_attachId;
    m_tooth = other.m_tooth;
    m_transform = other.m_transform;
    m_startStep = other.m_startStep;
    m_stopStep = other.m_stopStep;
    std::copy(other.m_scale, other.m_scale + 3, m_scale);
    m_markOffset = other.m_markOffset;
}

void mVAttach::CalculateBox()
{
    if (m_geo == nullptr)
        return;
    m_geo->CalculateBox();
    SetBox(m_geo->GetBox().GetMinPnt(), m_geo->GetBox().GetMaxPnt());
}

// The caller keeps ownership of shape. An owned free shape is released unless it is the very one
// passed in, which m_geo would then point to after its end.
void mVAttach::SetAttachGeo(mVAttachGeo* shape)
{
    if (m_ownedFree.get() != shape)
        m_ownedFree.reset();
    m_geo = shape;
    const auto* fixed = dynamic_cast<const mVAttachGeoFixed*>(shape);
    m_attachId = fixed != nullptr ? fixed->GetAttachId() : std::string();
    CalculateBox();
}

double mVAttach::GetScale(int axis) const
{
    return axis >= 0 && axis < 3 ? m_scale[axis] : 0.0;
}

void mVAttach::GetScale(double out[3]) const
{
    std::copy(m_scale, m_scale + 3, out);
}

void mVAttach::SetScale(int axis, double value)
{
    if (axis >= 0 && axis < 3)
        m_scale[axis] = value;
}

bool mVAttach::IsContain(int32_t step) const
{
    return m_startStep <= step && step <= m_stopStep;
}

// When both ends lie on step, only the start moves: the range 4 to 4 with step 4 sent to 2 becomes
// 2 to 4.
void mVAttach::MoveStartStopStep(int32_t step, int32_t newStep)
{
    if (step == m_startStep)
        m_startStep = newStep;
    else if (step == m_stopStep)
        m_stopStep = newStep;
}

mVColor mVAttach::GetColor() const
{
    if (m_geo == nullptr || !m_geo->IsFree())
        return mVColor(222, 112, 112, 255);
    if (m_geo->GetType() == AttachPressureArea)
        return mVColor(40, 222, 40, 255);
    return mVColor(192, 192, 192, 255);
}

mVFrame mVAttach::GetFrame() const
{
    mVFrame frame = m_geo != nullptr ? m_geo->GetFrame() : mVFrame::World();
    frame.Transform(mVPlacement::AsPlacement(m_transform));
    return frame;
}

mVMatrix mVAttach::GetScaleMatrix() const
{
    mVMatrix scale = mVPlacement::Identity4();
    if (m_transform.GetRow() < 3 || m_transform.GetCol() < 3)
        return scale;
    // Each scale is the length of a column, so rotation does not affect it: a first column of (0,
    // 2, 0) gives 2. m_scale plays no part.
    for (int c = 0; c < 3; ++c)
        scale[c][c] = mVVector(m_transform[0][c], m_transform[1][c], m_transform[2][c]).Magnitude();
    return scale;
}

// Needs a shape, which the callers check. The plane may cut it in several pieces; the one with the
// most points is taken, and its points are appended to out.
bool mVAttach::CutAtHeight(double h, const mVMatrix& m, std::vector<mVPoint>& out) const
{
    const mVFrame& frame = m_geo->GetFrame();
    const mVPlane plane(frame.GetOrigin() + frame.DirZ() * h, frame.DirZ());
    std::vector<std::vector<mVEdgePoint>> cuts;
    m_geo->Intersect(plane, cuts);
    const std::vector<mVEdgePoint>* longest = nullptr;
    for (const auto& cut : cuts)
        if (longest == nullptr || cut.size() > longest->size())
            longest = &cut;
    if (longest == nullptr || longest->empty())
        return false;
    // The rightmost factor acts first: the attachment's own placement, then m.
    const mVMatrix place = mVPlacement::AsPlacement(m) * mVPlacement::AsPlacement(m_transform);
    for (const mVEdgePoint& p : *longest)
        out.push_back(place * p.point);
    return true;
}

bool mVAttach::GetMarkPlane(std::vector<mVPoint>& out, const mVMatrix& m) const
{
    if (m_geo == nullptr)
        return false;
    const mVFrame& frame = m_geo->GetFrame();
    double top = 0.0;
    bool first = true;
    for (const mVVertex& v : m_geo->GetVertices())
    {
        const double z = frame.GlobalToLocal(v.GetPos())[2];
        // Starting from the first vertex rather than from 0 matters for a shape below its origin:
        // heights -3 and -1 give -1.
        top = first ? z : std::max(top, z);
        first = false;
    }
    return CutAtHeight(top - m_markOffset, m, out);
}

bool mVAttach::GetMarkPlaneByOffsetOrigin(std::vector<mVPoint>& out, const mVMatrix& m,
                                          double offset) const
{
    out.clear();
    if (m_geo == nullptr)
        return false;
    return CutAtHeight(offset, m, out);
}

void mVAttach::Write(std::ostream& out, int32_t version) const
{
    mVEntity::Write(out, version);
    const bool free = m_geo != nullptr && m_geo->IsFree();
    mVFileGuard::WriteFlag(out, free);
    if (free)
        m_geo->Write(out, version);
    else
        mVFileGuard::WriteString(out, m_attachId);
    mVStreamIO::Write(out, m_tooth != nullptr ? m_tooth->GetFDI() : int32_t{-1});
    mVPlacement::AsPlacement(m_transform).Write(out);
    mVStreamIO::Write(out, m_startStep);
    mVStreamIO::Write(out, m_stopStep);
    for (const double s : m_scale)
        mVStreamIO::Write(out, s);
}

bool mVAttach::Read(std::istream& in, int32_t version, mVModel* model)
{
    auto refuse = [&in]()
    {
        in.setstate(std::ios::failbit);
        return false;
    };
    // Starting from a copy of this object keeps what the record lacks, such as m_markOffset, when
    // the fields are copied back. A failure returns before that point, so this object stays
    // unchanged.
    mVAttach scratch(*this);
    scratch.mVEntity::Read(in, version, model);
    if (!in)
        return false;
    const bool free = mVFileGuard::ReadFlag(in);
    if (!in)
        return false;
    if (free)
    {
        auto shape = std::make_shared<mVAttachGeoFree>();
        if (!shape->Read(in, version, model))
            return refuse();
        scratch.m_ownedFree = shape;
        scratch.m_geo = shape.get();
        scratch.m_attachId.clear();
    }
    else
    {
        // Write left just the id in this case, and that is what the Read of a fixed shape takes.
        mVAttachGeoFixed key;
        if (!key.Read(in, version, model))
            return refuse();
        scratch.m_ownedFree.reset();
        scratch.m_geo = mVAttachGeoKit::GetInstance()->Find(key.GetAttachId());
        // The id is kept even when the local library lacks it, so saving keeps it.
        scratch.m_attachId = key.GetAttachId();
    }
    int32_t fdi = -1;
    mVStreamIO::Read(in, fdi);
    mVMatrix transform;
    transform.Read(in);
    mVStreamIO::Read(in, scratch.m_startStep);
    mVStreamIO::Read(in, scratch.m_stopStep);
    for (double& s : scratch.m_scale)
        mVStreamIO::Read(in, s);
    if (!in)
        return false;
    if (!mVPlacement::Is4x4(transform))
        return refuse();
    scratch.m_transform = transform;
    scratch.m_tooth = model != nullptr ? model->GetTooth(fdi) : nullptr;
    // State, id and box of the record's head, then the fields.
    mVEntity::operator=(scratch);
    CopyFields(scratch);
    return true;
}
